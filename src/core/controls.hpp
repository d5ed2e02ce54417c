#pragma once
// The one table of every control of the main window: name, kind, page and group,
// caption, default. The window builds itself from it, the settings store walks it,
// MemoryForm starts from its defaults. Code names a control through a constant of
// namespace ctl, never through a scattered string literal.
#include <span>
#include <string_view>

namespace quillary {

using ControlId = std::string_view;  // the control's name, e.g. "编辑框_文章数量"

enum class ControlKind {
  EditBox,
  RadioButton,
  CheckBox,
  Button,
  Label,
  Hyperlink,
  GroupBox,  // a frame with a caption; controls name it in their `group`
  TabSet,    // a tab control; its pages are listed by tabPages()
  StatusBar,
};

struct ControlSpec {
  ControlId name{};
  ControlKind kind = ControlKind::Label;
  // Caption of the innermost tab page the control sits on ("云端采集数据", "采集数据"
  // for the note beside the inner tabs); empty for the window itself (save, close,
  // the outer tab set, the status bar).
  std::string_view page{};
  std::string_view group{};  // name of the enclosing group box ("分组框7"), empty when none
  // Caption (buttons, check boxes, radio buttons, labels, groups, hyperlink) or the
  // label in front of an edit box. Labels: their initial text, "\r\n" between lines.
  std::string_view caption{};
  std::string_view defaultText{};  // default text of an edit box (UTF-8, line breaks as "\r\n")
  bool defaultChecked = false;     // check boxes and radio buttons
  std::string_view radioGroup{};   // radio buttons: the group they belong to
  bool multiLine = false;          // multi-line edit box with a vertical scroll bar
  bool password =
      false;  // entry masked from the start (none is; "选择框_密钥隐藏" masks the key box)
  bool numeric = false;  // numeric edit box: text shown centred
  // Label text right of an edit box when the box sits in the gap of a sentence
  // ("段子长度大于" [box] "字弃用"); the whole label is caption, gap, captionAfter.
  std::string_view captionAfter{};
  bool framed = false;      // edit box: caption is a frame around the box, not a label
  bool sameRow = false;     // placed on the same row as the previous control of its container
  std::string_view hint{};  // a small label below the control (e.g. an example value)
  // Settings file section when not the kind's own ("发布" keeps the publishing settings together).
  std::string_view section{};
  bool secret = false;  // edit box stored protected for the user, never in the clear
};

// A page of a tab set, in tab order.
struct TabPageSpec {
  ControlId tabSet;       // "选择夹2", "选择夹3", "选择夹1"
  std::string_view page;  // page caption, unique across the window
};

// Every control in layout order: a container's children follow it in the order they
// are shown, top to bottom.
std::span<const ControlSpec> controlTable();
const ControlSpec* findControl(ControlId name);
std::span<const TabPageSpec> tabPages();

namespace ctl {
// Window, outside the tabs.
inline constexpr ControlId Save = "按钮13";
inline constexpr ControlId Close = "按钮1";
inline constexpr ControlId MainTabs = "选择夹2";
inline constexpr ControlId StatusBar = "状态条1";

// Page "采集数据".
inline constexpr ControlId CollectPageNote = "标签12";
inline constexpr ControlId CollectTabs = "选择夹3";
// "云端采集数据"
inline constexpr ControlId CollectJokes = "单选框_采集段子";
inline constexpr ControlId CollectJokesWithGif = "单选框_采集段子和gif";
inline constexpr ControlId StartCollect = "按钮_开始采集";
inline constexpr ControlId CollectHint = "标签_采集提示";
// "手动导入本地素材"
inline constexpr ControlId ImportFolder = "编辑框_gif本地目录";
inline constexpr ControlId BrowseImportFolder = "按钮5";
inline constexpr ControlId StartImport = "按钮_批量导入";
inline constexpr ControlId DeleteImported = "选择框_自动删除本地图片";
inline constexpr ControlId ImportHint = "标签10";
// "数据筛选"
inline constexpr ControlId ScreenFolder = "编辑框_段子目录";
inline constexpr ControlId BlockWords = "编辑框_段子屏蔽词";
inline constexpr ControlId StartScreen = "按钮10";
inline constexpr ControlId ScreenLog = "编辑框_段子日志";
// Near-duplicates: collection and import skip them, "去重" removes them.
inline constexpr ControlId JokeSimilarity = "编辑框_段子近似度";  // 0 turns the joke check off
inline constexpr ControlId PictureDistance =
    "编辑框_图片近似距离";  // 0 turns the picture check off
inline constexpr ControlId StartDedupe = "按钮_去重";

// Page "生成文章".
inline constexpr ControlId GenerateTabs = "选择夹1";
// "搞笑文章生成"
inline constexpr ControlId GenerateGroup = "分组框1";
inline constexpr ControlId PictureGroup = "分组框7";
inline constexpr ControlId GifCount = "编辑框_gif个数";
inline constexpr ControlId NumberGifs = "选择框_gif加序号";
inline constexpr ControlId NumberPrefix = "编辑框_序号开头";
// Its caption speaks of jokes ("段子长度大于…字弃用"), but the box limits the captions
// of the pictures an article draws; joke texts have their own window below.
inline constexpr ControlId CaptionMaxLength = "编辑框_字数限制";
inline constexpr ControlId LibraryFolder = "编辑框_gif";
inline constexpr ControlId BrowseLibraryFolder = "按钮15";
inline constexpr ControlId MaterialCollected = "单选框_采集素材";
inline constexpr ControlId MaterialOwn = "单选框_自备素材";
inline constexpr ControlId JokeGroup = "分组框6";
inline constexpr ControlId JokeCount = "编辑框_段子个数";
inline constexpr ControlId JokeHint = "编辑框_段子提示语";
inline constexpr ControlId JokeMinChars = "编辑框_字数限制1";  // "文字小于 [box] 字"
inline constexpr ControlId JokeMaxChars = "编辑框_字数限制3";  // "或者大于 [box] 字弃用"
inline constexpr ControlId NoJokePicture = "单选框_不要配图";
inline constexpr ControlId NetworkPicture = "单选框_网络美女";
inline constexpr ControlId PreviewJokePicture = "标签15";
inline constexpr ControlId LocalPicture = "单选框_本地图片";
inline constexpr ControlId JokePictureFolder = "编辑框_段子配图目录";
inline constexpr ControlId BrowseJokePictureFolder = "按钮8";
inline constexpr ControlId PictureUrlGroup = "分组框2";
inline constexpr ControlId LocalPaths = "单选框_本地";
inline constexpr ControlId ExternalLinks = "单选框_外链";
inline constexpr ControlId NoCompress = "选择框_不压缩";
inline constexpr ControlId TrailerGroup = "分组框4";
inline constexpr ControlId QuizPicture = "选择框_智力图";
inline constexpr ControlId PreviewQuizPicture = "标签25";
inline constexpr ControlId ContentGroup = "分组框8";
inline constexpr ControlId ArticleCount = "编辑框_文章数量";
inline constexpr ControlId MaxUses = "编辑框_素材次数";
inline constexpr ControlId TitleMaxChars = "编辑框_字数限制2";
inline constexpr ControlId TitlePrefix = "编辑框_标题前";
inline constexpr ControlId ForceStill = "选择框_强制静态图";
inline constexpr ControlId Rewrite = "选择框_伪原创";
inline constexpr ControlId OutputHtml = "单选框_生成html";
inline constexpr ControlId OutputTxt = "单选框_生成txt";
inline constexpr ControlId EncodingGroup = "分组框14";
inline constexpr ControlId Gb2312 = "单选框_gb2312";
inline constexpr ControlId Utf8 = "单选框_UTF8";
inline constexpr ControlId StripPicturePaths = "选择框_去除图片路径";
inline constexpr ControlId ConvertToText = "按钮14";
inline constexpr ControlId GenerateHint = "标签7";
inline constexpr ControlId StartGenerate = "按钮_开始";
// "生成过滤"
inline constexpr ControlId FilterGroup = "分组框3";
inline constexpr ControlId GenerateFilter = "编辑框_生成过滤";
inline constexpr ControlId FilterHelp = "标签21";
// "自动伪原创设置"
inline constexpr ControlId RewriteSchemeGroup = "分组框9";
inline constexpr ControlId ChainEnglish = "单选框_中英中";
inline constexpr ControlId ChainEnglishJapanese = "单选框_中英日中";
inline constexpr ControlId SentimentTags = "选择框22";
inline constexpr ControlId KeywordTags = "选择框23";
inline constexpr ControlId TranslateApiGroup = "分组框10";
inline constexpr ControlId DeveloperPageText = "编辑框3";
inline constexpr ControlId DeveloperLink = "超级链接框1";
inline constexpr ControlId AppId = "编辑框_appid";
inline constexpr ControlId SecretKey = "编辑框_密钥";
inline constexpr ControlId HideKey = "选择框_密钥隐藏";
inline constexpr ControlId TestCredentials = "按钮9";
inline constexpr ControlId TranslateStandard = "单选框_翻译标准版";
inline constexpr ControlId TranslatePremium = "单选框_翻译高级版";
inline constexpr ControlId RewriteFolder = "编辑框_伪原创文件夹";
inline constexpr ControlId BrowseRewriteFolder = "按钮4";
// "文本伪原创"
inline constexpr ControlId RewriteTextGroup = "分组框11";
inline constexpr ControlId RewriteText = "编辑框_待伪原创文本";
inline constexpr ControlId RewriteSettingsGroup = "分组框12";
inline constexpr ControlId RewriteModeBasic = "单选框_伪原创_基础";
inline constexpr ControlId RewriteModeAdvanced = "单选框_伪原创_高级";
inline constexpr ControlId StartRewriteText = "按钮12";
inline constexpr ControlId ClearRewriteText = "按钮11";
inline constexpr ControlId RewriteProgress = "标签_伪原创进度";
inline constexpr ControlId RewriteResult = "编辑框_文章伪原创日志";

// Page "全局设置".
inline constexpr ControlId ServerGroup = "分组框15";
inline constexpr ControlId ImageServerUrl = "编辑框_图床服务器url";
inline constexpr ControlId GlobalBlockGroup = "分组框5";
inline constexpr ControlId GlobalBlockWords = "编辑框1";

// Page "日志".
inline constexpr ControlId LogBox = "编辑框_日志";
inline constexpr ControlId ShowLog = "选择框1";

// Rewriting that survives the provider ("自动伪原创设置").
inline constexpr ControlId KeepWords = "编辑框_不改写词语";  // one word per line, never rewritten
inline constexpr ControlId MinRewriteDegree = "编辑框_最低改写度";  // percent; 0: no minimum
inline constexpr ControlId MonthlyQuota = "编辑框_每月额度";        // characters per month
inline constexpr ControlId TranslationUsage = "标签_翻译用量";      // characters sent this month
// Page "发布": where generated articles go (a WordPress site or a static site over SFTP).
inline constexpr ControlId PublishTargetGroup = "分组框_发布目标";
inline constexpr ControlId PublishToWordPress = "单选框_发布到WordPress";
inline constexpr ControlId PublishToSftp = "单选框_发布到SFTP";
inline constexpr ControlId WordPressGroup = "分组框_WordPress";
inline constexpr ControlId WpSiteUrl = "编辑框_WP网址";
inline constexpr ControlId WpUser = "编辑框_WP用户名";
inline constexpr ControlId WpAppPassword = "编辑框_WP应用密码";
inline constexpr ControlId WpCategory = "编辑框_WP分类";
inline constexpr ControlId WpTags = "编辑框_WP标签";
inline constexpr ControlId WpDraft = "单选框_WP草稿";
inline constexpr ControlId WpPublishNow = "单选框_WP立即发布";
inline constexpr ControlId WpScheduled = "单选框_WP定时发布";
inline constexpr ControlId WpScheduleStart = "编辑框_WP定时开始";
inline constexpr ControlId WpScheduleInterval = "编辑框_WP定时间隔";
inline constexpr ControlId SftpGroup = "分组框_SFTP";
inline constexpr ControlId SftpHost = "编辑框_SFTP主机";
inline constexpr ControlId SftpPort = "编辑框_SFTP端口";
inline constexpr ControlId SftpUser = "编辑框_SFTP用户名";
inline constexpr ControlId SftpPassword = "编辑框_SFTP密码";
inline constexpr ControlId SftpKeyFile = "编辑框_SFTP私钥";
inline constexpr ControlId SftpFolder = "编辑框_SFTP目录";
inline constexpr ControlId SftpHostKey = "编辑框_SFTP主机指纹";
inline constexpr ControlId SftpAcceptHostKey = "选择框_接受主机密钥";
inline constexpr ControlId TestPublish = "按钮_测试连接";
inline constexpr ControlId StartPublish = "按钮_开始发布";
inline constexpr ControlId PublishProgress = "标签_发布进度";
inline constexpr ControlId PublishLog = "编辑框_发布日志";
}  // namespace ctl

}  // namespace quillary
