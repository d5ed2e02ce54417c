/*
 * Describes the whole window as data in two tables. One lists the tab pages, each tied to the tab
 * set that holds it. The other has one row per control: its kind, the caption of the page it sits
 * on, the group box around it, captions, default text or check state, radio group and row
 * placement, and, for most publish controls, a settings section. Pages and controls are joined
 * only by caption text, and the nested tab sets are themselves controls on a main page. Both
 * tables are constexpr arrays at namespace scope, so the spans and pointers handed out stay valid
 * for the whole run.
 */
#include "core/controls.hpp"

#include <algorithm>
#include <array>

namespace quillary {
namespace {

using K = ControlKind;

// Page captions.
constexpr std::string_view kCollectPage = "采集数据";
// Sub-page of CollectTabs (see kTabPages). Its two radio buttons share the group name collectKind,
// and only CollectJokes has defaultChecked, so exactly one of the pair is on before stored
// settings are applied. Each of the table's radio groups likewise has exactly one defaultChecked
// member.
constexpr std::string_view kCloudPage = "云端采集数据";
// Sub-page of CollectTabs. ImportFolder has no default text, and DeleteImported, on the row of the
// import button, has no defaultChecked in its row.
constexpr std::string_view kImportPage = "手动导入本地素材";
// Sub-page of CollectTabs. ScreenFolder has no default here; prepareWorkingFolders copies
// LibraryFolder into it when it is still empty. Here numeric does not mean whole numbers only:
// JokeSimilarity defaults to 0.8, while PictureDistance defaults to 6.
constexpr std::string_view kScreenPage = "数据筛选";
// Main page that holds only the nested GenerateTabs tab set. Its four sub-pages are the next four
// captions, listed under ctl::GenerateTabs in kTabPages.
constexpr std::string_view kGeneratePage = "生成文章";
// Sub-page of GenerateTabs with two levels of group boxes. GenerateGroup encloses PictureGroup,
// JokeGroup, PictureUrlGroup, TrailerGroup and ContentGroup, and ContentGroup in turn encloses
// EncodingGroup. A row's .group names its nearest box, not the outer one. LibraryFolder and
// JokePictureFolder get no default text here; prepareWorkingFolders writes runDir/gif and
// runDir/meinv into them.
constexpr std::string_view kArticlePage = "搞笑文章生成";
// Sub-page of GenerateTabs. GenerateFilter's default lines use the [num] marker that FilterHelp
// explains. Like every multi-line default in this table, its lines are separated by \r\n.
constexpr std::string_view kFilterPage = "生成过滤";
// Sub-page of GenerateTabs whose rows come in two stretches of kControls. The first holds the
// scheme and API groups and RewriteFolder. The second, after the log page, holds KeepWords,
// MinRewriteDegree, MonthlyQuota and TranslationUsage. Table position, not page, decides where a
// row falls in controlTable, so code collecting a page's controls has to filter on .page.
// RewriteFolder has no default text; prepareWorkingFolders sets it to runDir/伪原创html.
constexpr std::string_view kRewriteSetupPage = "自动伪原创设置";
// Sub-page of GenerateTabs. RewriteResult has no .group, so it sits on the page itself after
// RewriteSettingsGroup rather than inside it. RewriteProgress is a label without a caption of its
// own.
constexpr std::string_view kTextRewritePage = "文本伪原创";
// Main page. ImageServerUrl carries example text in .hint and no .defaultText. GlobalBlockWords is
// a list separate from the screening page's BlockWords, with its own defaults.
constexpr std::string_view kGlobalPage = "全局设置";
// Main page with the ShowLog check box and the multi-line LogBox; neither row gives a default
// value.
constexpr std::string_view kLogPage = "日志";
// Has the same text as kPublishSection but a different role. This one is matched through kTabPages
// and .page, while the other is the .section of publish rows, so changing one leaves the other as
// it is.
constexpr std::string_view kPublishPage = "发布";
// Carried by the two publishTarget radio buttons, every WordPress and SFTP edit box, the three
// wpStatus radio buttons, SftpAcceptHostKey and PublishLog. The group boxes, TestPublish,
// StartPublish and PublishProgress have no section. Only WpAppPassword and SftpPassword add
// .password and .secret.
constexpr std::string_view kPublishSection = "发布";

// Each entry pairs a tab set with a page caption. The entries for one tab set are contiguous: five
// main pages, then three of CollectTabs and four of GenerateTabs, which are themselves controls on
// the collect and generate pages. The 12 is checked one way only: a thirteenth initialiser fails
// to compile, while removing one without lowering the count leaves an empty last entry.
constexpr std::array<TabPageSpec, 12> kTabPages{{
    {ctl::MainTabs, kCollectPage},
    {ctl::MainTabs, kGeneratePage},
    {ctl::MainTabs, kPublishPage},
    {ctl::MainTabs, kGlobalPage},
    {ctl::MainTabs, kLogPage},
    {ctl::CollectTabs, kCloudPage},
    {ctl::CollectTabs, kImportPage},
    {ctl::CollectTabs, kScreenPage},
    {ctl::GenerateTabs, kArticlePage},
    {ctl::GenerateTabs, kFilterPage},
    {ctl::GenerateTabs, kRewriteSetupPage},
    {ctl::GenerateTabs, kTextRewritePage},
}};

// One row per control, laid out by hand so a row reads as one control.
// clang-format off
constexpr ControlSpec kControls[] = {
    // The window itself.
    {.name = ctl::MainTabs, .kind = K::TabSet},
    {.name = ctl::Save, .kind = K::Button, .caption = "保存"},
    {.name = ctl::Close, .kind = K::Button, .caption = "关闭", .sameRow = true},
    {.name = ctl::StatusBar, .kind = K::StatusBar},

    // "采集数据"
    {.name = ctl::CollectPageNote, .kind = K::Label, .page = kCollectPage,
     .caption = "软件会从指定网站采集数据，存放到软件运行目录的gif文件夹，采集的同时可以进行生成文章操作"},
    {.name = ctl::CollectTabs, .kind = K::TabSet, .page = kCollectPage},

    // "采集数据" › "云端采集数据"
    {.name = ctl::CollectJokes, .kind = K::RadioButton, .page = kCloudPage, .caption = "采集段子",
     .defaultChecked = true, .radioGroup = "collectKind"},
    {.name = ctl::CollectJokesWithGif, .kind = K::RadioButton, .page = kCloudPage,
     .caption = "采集含有gif配图的段子", .radioGroup = "collectKind"},
    {.name = ctl::StartCollect, .kind = K::Button, .page = kCloudPage, .caption = "开始采集"},
    {.name = ctl::CollectHint, .kind = K::Label, .page = kCloudPage,
     .caption = "采集提示：\r\n"
                "注意，因为精力有限，云端内容我并没有一个个的人工筛选，有可能部分有误。\r\n"
                "您可以和自己的其他业务分开采集使用。以免影响自己的正常数据"},

    // "采集数据" › "手动导入本地素材"
    {.name = ctl::ImportFolder, .kind = K::EditBox, .page = kImportPage, .caption = "图片目录："},
    {.name = ctl::BrowseImportFolder, .kind = K::Button, .page = kImportPage, .caption = "浏览",
     .sameRow = true},
    {.name = ctl::StartImport, .kind = K::Button, .page = kImportPage, .caption = "批量导入"},
    {.name = ctl::DeleteImported, .kind = K::CheckBox, .page = kImportPage,
     .caption = "自动删除导入过的图片", .sameRow = true},
    {.name = ctl::ImportHint, .kind = K::Label, .page = kImportPage,
     .caption = "注意：导入成功后，软件会删除图片，请自行提前备份。\r\n\r\n"
                "导入成功的图片，会保存在软件运行目录gif文件夹。\r\n\r\n"
                "支持：png、jpg格式图片，单图大小不要超过4M\r\n\r\n"
                "导入的图片不能保证永久有效，请把原图自己备份下，以后如果不能用，需要重新导入。"},

    // "采集数据" › "数据筛选"
    {.name = ctl::ScreenFolder, .kind = K::EditBox, .page = kScreenPage, .caption = "段子和图片素材目录："},
    {.name = ctl::BlockWords, .kind = K::EditBox, .page = kScreenPage,
     .caption = "含有以下词语的段子删除，一行一个词语",
     .defaultText = "微信\r\nQQ\r\n公众号\r\n天天趣图\r\n更多精彩", .multiLine = true, .framed = true},
    {.name = ctl::StartScreen, .kind = K::Button, .page = kScreenPage, .caption = "开始"},
    {.name = ctl::JokeSimilarity, .kind = K::EditBox, .page = kScreenPage, .caption = "段子近似度达到",
     .defaultText = "0.8", .numeric = true, .captionAfter = "算重复（0关闭）"},
    {.name = ctl::PictureDistance, .kind = K::EditBox, .page = kScreenPage, .caption = "图片差异不超过",
     .defaultText = "6", .numeric = true, .captionAfter = "算重复（0关闭）", .sameRow = true},
    {.name = ctl::StartDedupe, .kind = K::Button, .page = kScreenPage, .caption = "去重", .sameRow = true},
    {.name = ctl::ScreenLog, .kind = K::EditBox, .page = kScreenPage, .multiLine = true},

    // "生成文章"
    {.name = ctl::GenerateTabs, .kind = K::TabSet, .page = kGeneratePage},

    // "生成文章" › "搞笑文章生成"
    {.name = ctl::GenerateGroup, .kind = K::GroupBox, .page = kArticlePage, .caption = "文章生成配置："},

    {.name = ctl::PictureGroup, .kind = K::GroupBox, .page = kArticlePage, .group = ctl::GenerateGroup,
     .caption = "图片素材设置(支持gif、jpg、png、jpeg等格式)"},
    {.name = ctl::GifCount, .kind = K::EditBox, .page = kArticlePage, .group = ctl::PictureGroup,
     .caption = "搞笑gif个数：", .defaultText = "5", .numeric = true},
    {.name = ctl::NumberGifs, .kind = K::CheckBox, .page = kArticlePage, .group = ctl::PictureGroup,
     .caption = "为搞笑gif增加序号格式：", .sameRow = true},
    {.name = ctl::NumberPrefix, .kind = K::EditBox, .page = kArticlePage, .group = ctl::PictureGroup,
     .defaultText = "搞笑段子[num]：", .sameRow = true},
    {.name = ctl::CaptionMaxLength, .kind = K::EditBox, .page = kArticlePage, .group = ctl::PictureGroup,
     .caption = "段子长度大于", .defaultText = "200", .numeric = true, .captionAfter = "字弃用"},
    {.name = ctl::LibraryFolder, .kind = K::EditBox, .page = kArticlePage, .group = ctl::PictureGroup,
     .caption = "素材目录："},
    {.name = ctl::BrowseLibraryFolder, .kind = K::Button, .page = kArticlePage, .group = ctl::PictureGroup,
     .caption = "浏览", .sameRow = true},
    {.name = ctl::MaterialCollected, .kind = K::RadioButton, .page = kArticlePage, .group = ctl::PictureGroup,
     .caption = "我的素材是采集的", .defaultChecked = true, .radioGroup = "materialSource"},
    {.name = ctl::MaterialOwn, .kind = K::RadioButton, .page = kArticlePage, .group = ctl::PictureGroup,
     .caption = "我的素材是自备的，图片文件名就是文案", .radioGroup = "materialSource", .sameRow = true},

    {.name = ctl::JokeGroup, .kind = K::GroupBox, .page = kArticlePage, .group = ctl::GenerateGroup,
     .caption = "段子设置："},
    {.name = ctl::JokeCount, .kind = K::EditBox, .page = kArticlePage, .group = ctl::JokeGroup,
     .caption = "使用段子个数：", .defaultText = "5", .numeric = true},
    {.name = ctl::JokeHint, .kind = K::EditBox, .page = kArticlePage, .group = ctl::JokeGroup,
     .caption = "段子提示语：", .defaultText = "搞笑段子", .sameRow = true},
    {.name = ctl::JokeMinChars, .kind = K::EditBox, .page = kArticlePage, .group = ctl::JokeGroup,
     .caption = "文字小于", .defaultText = "20", .numeric = true, .captionAfter = "字"},
    {.name = ctl::JokeMaxChars, .kind = K::EditBox, .page = kArticlePage, .group = ctl::JokeGroup,
     .caption = "或者大于", .defaultText = "500", .numeric = true, .captionAfter = "字弃用", .sameRow = true},
    {.name = ctl::NoJokePicture, .kind = K::RadioButton, .page = kArticlePage, .group = ctl::JokeGroup,
     .caption = "不使用配图", .radioGroup = "jokePicture"},
    {.name = ctl::NetworkPicture, .kind = K::RadioButton, .page = kArticlePage, .group = ctl::JokeGroup,
     .caption = "随机使用网络美女图片", .defaultChecked = true, .radioGroup = "jokePicture", .sameRow = true},
    {.name = ctl::PreviewJokePicture, .kind = K::Label, .page = kArticlePage, .group = ctl::JokeGroup,
     .caption = "预览", .sameRow = true},
    {.name = ctl::LocalPicture, .kind = K::RadioButton, .page = kArticlePage, .group = ctl::JokeGroup,
     .caption = "使用本地图片为段子配图，目录：", .radioGroup = "jokePicture"},
    // A row of its own: beside the radio button's caption the path had no room.
    {.name = ctl::JokePictureFolder, .kind = K::EditBox, .page = kArticlePage, .group = ctl::JokeGroup},
    {.name = ctl::BrowseJokePictureFolder, .kind = K::Button, .page = kArticlePage, .group = ctl::JokeGroup,
     .caption = "浏览", .sameRow = true},

    {.name = ctl::PictureUrlGroup, .kind = K::GroupBox, .page = kArticlePage, .group = ctl::GenerateGroup,
     .caption = "图片url配置（外链就是把本地配图上传到服务器，直接可以复制粘贴到网页发表）"},
    {.name = ctl::LocalPaths, .kind = K::RadioButton, .page = kArticlePage, .group = ctl::PictureUrlGroup,
     .caption = "使用本地路径", .radioGroup = "pictureUrl"},
    {.name = ctl::ExternalLinks, .kind = K::RadioButton, .page = kArticlePage, .group = ctl::PictureUrlGroup,
     .caption = "使用外链", .defaultChecked = true, .radioGroup = "pictureUrl", .sameRow = true},
    {.name = ctl::NoCompress, .kind = K::CheckBox, .page = kArticlePage, .group = ctl::PictureUrlGroup,
     .caption = "生成外链的时候不压缩图片", .sameRow = true},

    {.name = ctl::TrailerGroup, .kind = K::GroupBox, .page = kArticlePage, .group = ctl::GenerateGroup,
     .caption = "片尾设置："},
    {.name = ctl::QuizPicture, .kind = K::CheckBox, .page = kArticlePage, .group = ctl::TrailerGroup,
     .caption = "片尾随机添加智力测试图"},
    {.name = ctl::PreviewQuizPicture, .kind = K::Label, .page = kArticlePage, .group = ctl::TrailerGroup,
     .caption = "预览", .sameRow = true},

    {.name = ctl::ContentGroup, .kind = K::GroupBox, .page = kArticlePage, .group = ctl::GenerateGroup,
     .caption = "内容生成设置"},
    {.name = ctl::ArticleCount, .kind = K::EditBox, .page = kArticlePage, .group = ctl::ContentGroup,
     .caption = "生成文章数量：", .defaultText = "10", .numeric = true},
    {.name = ctl::MaxUses, .kind = K::EditBox, .page = kArticlePage, .group = ctl::ContentGroup,
     .caption = "每个素材最多使用", .defaultText = "10", .numeric = true, .captionAfter = "次就删除",
     .sameRow = true},
    {.name = ctl::TitleMaxChars, .kind = K::EditBox, .page = kArticlePage, .group = ctl::ContentGroup,
     .caption = "标题最多生成", .defaultText = "80", .numeric = true, .captionAfter = "个字"},
    {.name = ctl::TitlePrefix, .kind = K::EditBox, .page = kArticlePage, .group = ctl::ContentGroup,
     .caption = "标题前附加：", .defaultText = "搞笑GIF段子：", .sameRow = true},
    {.name = ctl::ForceStill, .kind = K::CheckBox, .page = kArticlePage, .group = ctl::ContentGroup,
     .caption = "确保文章内有3张静态图"},
    {.name = ctl::Rewrite, .kind = K::CheckBox, .page = kArticlePage, .group = ctl::ContentGroup,
     .caption = "对内容进行自动伪原创", .sameRow = true},
    {.name = ctl::OutputHtml, .kind = K::RadioButton, .page = kArticlePage, .group = ctl::ContentGroup,
     .caption = "生成html文件", .defaultChecked = true, .radioGroup = "outputType"},
    {.name = ctl::OutputTxt, .kind = K::RadioButton, .page = kArticlePage, .group = ctl::ContentGroup,
     .caption = "生成txt文件", .radioGroup = "outputType", .sameRow = true},
    {.name = ctl::EncodingGroup, .kind = K::GroupBox, .page = kArticlePage, .group = ctl::ContentGroup,
     .caption = "生成文件编码（部分网站可能只支持utf8）"},
    {.name = ctl::Gb2312, .kind = K::RadioButton, .page = kArticlePage, .group = ctl::EncodingGroup,
     .caption = "gb2312", .defaultChecked = true, .radioGroup = "outputEncoding"},
    {.name = ctl::Utf8, .kind = K::RadioButton, .page = kArticlePage, .group = ctl::EncodingGroup,
     .caption = "Utf-8", .radioGroup = "outputEncoding", .sameRow = true},
    {.name = ctl::StripPicturePaths, .kind = K::CheckBox, .page = kArticlePage, .group = ctl::ContentGroup,
     .caption = "生成的txt文件，去除图片路径"},
    {.name = ctl::ConvertToText, .kind = K::Button, .page = kArticlePage, .group = ctl::ContentGroup,
     .caption = "把所有段子转换成txt明文"},
    {.name = ctl::GenerateHint, .kind = K::Label, .page = kArticlePage, .group = ctl::ContentGroup,
     .caption = "提示："},
    {.name = ctl::StartGenerate, .kind = K::Button, .page = kArticlePage, .group = ctl::ContentGroup,
     .caption = "开始生成"},

    // "生成文章" › "生成过滤"
    {.name = ctl::FilterGroup, .kind = K::GroupBox, .page = kFilterPage,
     .caption = "此功能用于过滤不需要的词语（不需要请留空）"},
    {.name = ctl::GenerateFilter, .kind = K::EditBox, .page = kFilterPage, .group = ctl::FilterGroup,
     .defaultText = "搞笑神回复[num]：\r\n搞笑段子[num]：\r\n搞笑段子\r\n爆笑一刻\r\n[num]、", .multiLine = true},
    {.name = ctl::FilterHelp, .kind = K::Label, .page = kFilterPage, .group = ctl::FilterGroup,
     .caption = "说明：\r\n"
                "规则一：搞笑神回复[num]：\r\n"
                "如果填写上面规则，会自动删除段子里面的数字文字，例如：\r\n"
                "搞笑神回复1：\r\n"
                "搞笑神回复2：\r\n"
                "搞笑神回复3：\r\n"
                "……等等\r\n"
                "\r\n"
                "规则二：搞笑段子\r\n"
                "不写[num]标识符，只会删除 搞笑段子 这4个字。\r\n"
                "\r\n"
                "规则三：[num]、\r\n"
                "会删除这种规则的序号，例如：1、2、3、4、等等",
     .sameRow = true},

    // "生成文章" › "自动伪原创设置"
    {.name = ctl::RewriteSchemeGroup, .kind = K::GroupBox, .page = kRewriteSetupPage,
     .caption = "伪原创方案设置（意思不变，文字变化，部分文字可能会错误，比如人名等）"},
    {.name = ctl::ChainEnglish, .kind = K::RadioButton, .page = kRewriteSetupPage, .group = ctl::RewriteSchemeGroup,
     .caption = "中文翻译--》英文--》中文", .defaultChecked = true, .radioGroup = "rewriteChain"},
    {.name = ctl::ChainEnglishJapanese, .kind = K::RadioButton, .page = kRewriteSetupPage,
     .group = ctl::RewriteSchemeGroup, .caption = "中文翻译--》英文--》日文--》中文", .radioGroup = "rewriteChain"},
    {.name = ctl::SentimentTags, .kind = K::CheckBox, .page = kRewriteSetupPage, .group = ctl::RewriteSchemeGroup,
     .caption = "情感倾向识别"},
    {.name = ctl::KeywordTags, .kind = K::CheckBox, .page = kRewriteSetupPage, .group = ctl::RewriteSchemeGroup,
     .caption = "标签识别，写入文章内", .sameRow = true},
    {.name = ctl::TranslateApiGroup, .kind = K::GroupBox, .page = kRewriteSetupPage,
     .caption = "百度翻译api设置（里面预设的是错误的，请申请自己的） "},
    {.name = ctl::DeveloperPageText, .kind = K::EditBox, .page = kRewriteSetupPage, .group = ctl::TranslateApiGroup,
     .defaultText = "获取地址：https://fanyi-api.baidu.com/"},
    {.name = ctl::DeveloperLink, .kind = K::Hyperlink, .page = kRewriteSetupPage, .group = ctl::TranslateApiGroup,
     .caption = "获取地址", .sameRow = true},
    // Placeholders the provider does not accept: the user enters their own.
    {.name = ctl::AppId, .kind = K::EditBox, .page = kRewriteSetupPage, .group = ctl::TranslateApiGroup,
     .caption = "APP ID：", .defaultText = "202100000000000000000"},
    {.name = ctl::SecretKey, .kind = K::EditBox, .page = kRewriteSetupPage, .group = ctl::TranslateApiGroup,
     .caption = "密钥：", .defaultText = "placeholder_key_0000"},
    {.name = ctl::HideKey, .kind = K::CheckBox, .page = kRewriteSetupPage, .group = ctl::TranslateApiGroup,
     .caption = "隐藏密码", .sameRow = true},
    {.name = ctl::TestCredentials, .kind = K::Button, .page = kRewriteSetupPage, .group = ctl::TranslateApiGroup,
     .caption = "测试配置是否生效", .sameRow = true},
    {.name = ctl::TranslateStandard, .kind = K::RadioButton, .page = kRewriteSetupPage,
     .group = ctl::TranslateApiGroup, .caption = "我是标准用户（免费使用，每秒限制请求一次）",
     .defaultChecked = true, .radioGroup = "translateTier"},
    {.name = ctl::TranslatePremium, .kind = K::RadioButton, .page = kRewriteSetupPage,
     .group = ctl::TranslateApiGroup, .caption = "我是高级版付费用户，200万字符以上收费",
     .radioGroup = "translateTier"},
    {.name = ctl::RewriteFolder, .kind = K::EditBox, .page = kRewriteSetupPage, .caption = "伪原创成品文件夹："},
    {.name = ctl::BrowseRewriteFolder, .kind = K::Button, .page = kRewriteSetupPage, .caption = "浏览",
     .sameRow = true},

    // "生成文章" › "文本伪原创"
    {.name = ctl::RewriteTextGroup, .kind = K::GroupBox, .page = kTextRewritePage,
     .caption = "需要伪原创的文本内容，最多2000字："},
    {.name = ctl::RewriteText, .kind = K::EditBox, .page = kTextRewritePage, .group = ctl::RewriteTextGroup,
     .defaultText = "需要伪原创的文本内容。", .multiLine = true},
    {.name = ctl::RewriteSettingsGroup, .kind = K::GroupBox, .page = kTextRewritePage,
     .caption = "设置（每天生成不限数量）"},
    {.name = ctl::RewriteModeBasic, .kind = K::RadioButton, .page = kTextRewritePage,
     .group = ctl::RewriteSettingsGroup, .caption = "基础模式（推荐）", .defaultChecked = true,
     .radioGroup = "rewriteMode"},
    {.name = ctl::RewriteModeAdvanced, .kind = K::RadioButton, .page = kTextRewritePage,
     .group = ctl::RewriteSettingsGroup, .caption = "高级模式（原创度高，可能不通顺）", .radioGroup = "rewriteMode",
     .sameRow = true},
    {.name = ctl::StartRewriteText, .kind = K::Button, .page = kTextRewritePage, .group = ctl::RewriteSettingsGroup,
     .caption = "开始"},
    {.name = ctl::ClearRewriteText, .kind = K::Button, .page = kTextRewritePage, .group = ctl::RewriteSettingsGroup,
     .caption = "清空数据", .sameRow = true},
    {.name = ctl::RewriteProgress, .kind = K::Label, .page = kTextRewritePage, .group = ctl::RewriteSettingsGroup},
    {.name = ctl::RewriteResult, .kind = K::EditBox, .page = kTextRewritePage, .defaultText = "伪原创的结果",
     .multiLine = true},

    // "全局设置"
    {.name = ctl::ServerGroup, .kind = K::GroupBox, .page = kGlobalPage,
     .caption = "资源服务器（不懂请务必留空，不要设置数据）"},
    {.name = ctl::ImageServerUrl, .kind = K::EditBox, .page = kGlobalPage, .group = ctl::ServerGroup,
     .caption = "图床服务器url：", .hint = "例如：http://127.0.0.1:9001/"},
    {.name = ctl::GlobalBlockGroup, .kind = K::GroupBox, .page = kGlobalPage,
     .caption = "屏蔽词，一行一个，不要乱设置，不清楚不要动"},
    {.name = ctl::GlobalBlockWords, .kind = K::EditBox, .page = kGlobalPage, .group = ctl::GlobalBlockGroup,
     .defaultText = "搞笑段子\r\n爆笑一刻\r\n1、\r\n2、\r\n3、\r\n4、\r\n5、\r\n6、\r\n7、\r\n8、\r\n9、\r\n10、\r\n"
                    "11、\r\n12、\r\n13、",
     .multiLine = true},

    // "日志"
    {.name = ctl::ShowLog, .kind = K::CheckBox, .page = kLogPage, .caption = "显示日志"},
    {.name = ctl::LogBox, .kind = K::EditBox, .page = kLogPage, .multiLine = true},

    // "生成文章" › "自动伪原创设置": what the round trip keeps, and what it costs.
    {.name = ctl::KeepWords, .kind = K::EditBox, .page = kRewriteSetupPage, .caption = "不改写的词语，一行一个",
     .multiLine = true, .framed = true},
    {.name = ctl::MinRewriteDegree, .kind = K::EditBox, .page = kRewriteSetupPage,
     .caption = "最低改写度（%，0为不限）：", .defaultText = "0", .numeric = true},
    {.name = ctl::MonthlyQuota, .kind = K::EditBox, .page = kRewriteSetupPage, .caption = "每月翻译额度（字符）：",
     .defaultText = "50000", .numeric = true},
    {.name = ctl::TranslationUsage, .kind = K::Label, .page = kRewriteSetupPage, .sameRow = true},
    // "发布": saved in its own section of the settings file; passwords stored protected.
    {.name = ctl::PublishTargetGroup, .kind = K::GroupBox, .page = kPublishPage, .caption = "发布到："},
    {.name = ctl::PublishToWordPress, .kind = K::RadioButton, .page = kPublishPage, .group = ctl::PublishTargetGroup,
     .caption = "WordPress 网站", .defaultChecked = true, .radioGroup = "publishTarget", .section = kPublishSection},
    {.name = ctl::PublishToSftp, .kind = K::RadioButton, .page = kPublishPage, .group = ctl::PublishTargetGroup,
     .caption = "静态网站（SFTP 上传）", .radioGroup = "publishTarget", .sameRow = true, .section = kPublishSection},
    {.name = ctl::WordPressGroup, .kind = K::GroupBox, .page = kPublishPage,
     .caption = "WordPress（5.6 及以上，用户资料页里创建“应用程序密码”）"},
    {.name = ctl::WpSiteUrl, .kind = K::EditBox, .page = kPublishPage, .group = ctl::WordPressGroup,
     .caption = "网站地址：", .section = kPublishSection},
    {.name = ctl::WpUser, .kind = K::EditBox, .page = kPublishPage, .group = ctl::WordPressGroup,
     .caption = "用户名：", .sameRow = true, .section = kPublishSection},
    {.name = ctl::WpAppPassword, .kind = K::EditBox, .page = kPublishPage, .group = ctl::WordPressGroup,
     .caption = "应用程序密码：", .password = true, .sameRow = true, .section = kPublishSection, .secret = true},
    {.name = ctl::WpCategory, .kind = K::EditBox, .page = kPublishPage, .group = ctl::WordPressGroup,
     .caption = "分类：", .section = kPublishSection},
    {.name = ctl::WpTags, .kind = K::EditBox, .page = kPublishPage, .group = ctl::WordPressGroup,
     .caption = "标签（逗号分隔）：", .sameRow = true, .section = kPublishSection},
    {.name = ctl::WpDraft, .kind = K::RadioButton, .page = kPublishPage, .group = ctl::WordPressGroup,
     .caption = "存为草稿", .defaultChecked = true, .radioGroup = "wpStatus", .section = kPublishSection},
    {.name = ctl::WpPublishNow, .kind = K::RadioButton, .page = kPublishPage, .group = ctl::WordPressGroup,
     .caption = "立即发布", .radioGroup = "wpStatus", .sameRow = true, .section = kPublishSection},
    {.name = ctl::WpScheduled, .kind = K::RadioButton, .page = kPublishPage, .group = ctl::WordPressGroup,
     .caption = "定时发布", .radioGroup = "wpStatus", .sameRow = true, .section = kPublishSection},
    {.name = ctl::WpScheduleStart, .kind = K::EditBox, .page = kPublishPage, .group = ctl::WordPressGroup,
     .caption = "开始（网站时间，如 2027-01-05 08:00）：", .sameRow = true, .section = kPublishSection},
    {.name = ctl::WpScheduleInterval, .kind = K::EditBox, .page = kPublishPage, .group = ctl::WordPressGroup,
     .caption = "每篇间隔", .defaultText = "60", .numeric = true, .captionAfter = "分钟", .sameRow = true,
     .section = kPublishSection},
    {.name = ctl::SftpGroup, .kind = K::GroupBox, .page = kPublishPage, .caption = "静态网站（SFTP）"},
    {.name = ctl::SftpHost, .kind = K::EditBox, .page = kPublishPage, .group = ctl::SftpGroup, .caption = "主机：",
     .section = kPublishSection},
    {.name = ctl::SftpPort, .kind = K::EditBox, .page = kPublishPage, .group = ctl::SftpGroup, .caption = "端口：",
     .defaultText = "22", .numeric = true, .sameRow = true, .section = kPublishSection},
    {.name = ctl::SftpUser, .kind = K::EditBox, .page = kPublishPage, .group = ctl::SftpGroup, .caption = "用户名：",
     .sameRow = true, .section = kPublishSection},
    {.name = ctl::SftpPassword, .kind = K::EditBox, .page = kPublishPage, .group = ctl::SftpGroup,
     .caption = "密码或私钥口令：", .password = true, .section = kPublishSection, .secret = true},
    {.name = ctl::SftpKeyFile, .kind = K::EditBox, .page = kPublishPage, .group = ctl::SftpGroup,
     .caption = "私钥文件（留空用密码）：", .sameRow = true, .section = kPublishSection},
    {.name = ctl::SftpFolder, .kind = K::EditBox, .page = kPublishPage, .group = ctl::SftpGroup,
     .caption = "远程目录（完整路径）：", .section = kPublishSection},
    {.name = ctl::SftpHostKey, .kind = K::EditBox, .page = kPublishPage, .group = ctl::SftpGroup,
     .caption = "主机密钥指纹：", .sameRow = true, .section = kPublishSection},
    {.name = ctl::SftpAcceptHostKey, .kind = K::CheckBox, .page = kPublishPage, .group = ctl::SftpGroup,
     .caption = "接受新的主机密钥", .sameRow = true, .section = kPublishSection},
    {.name = ctl::TestPublish, .kind = K::Button, .page = kPublishPage, .caption = "测试连接"},
    {.name = ctl::StartPublish, .kind = K::Button, .page = kPublishPage, .caption = "开始发布", .sameRow = true},
    {.name = ctl::PublishProgress, .kind = K::Label, .page = kPublishPage, .sameRow = true},
    {.name = ctl::PublishLog, .kind = K::EditBox, .page = kPublishPage, .multiLine = true,
     .section = kPublishSection},
};
// clang-format on

}  // namespace

// The span's length comes from kControls's initialiser count, so adding a row needs no size
// change. Rows come back in table order, which is not grouped by page.
std::span<const ControlSpec> controlTable() { return kControls; }

// Spans static storage like controlTable, so callers may keep it for the whole run; it has exactly
// as many entries as kTabPages is declared with.
std::span<const TabPageSpec> tabPages() { return kTabPages; }

// Linear scan on each call, one comparison per row at most. If a name appeared in two rows, the
// first row would win.
const ControlSpec* findControl(ControlId name) {
  auto table = controlTable();
  auto it = std::find_if(table.begin(), table.end(),
                         [&](const ControlSpec& c) { return c.name == name; });
  // nullptr when no row has the name, so callers check before using it. Otherwise the pointer is
  // into kControls itself, not a copy, and stays valid after the call.
  return it == table.end() ? nullptr : &*it;
}

}  // namespace quillary
