/*
 * Checks the static control table and the in-memory form built from it. The table tests compare
 * each kind's saved keys against a fixed list, verify that names, pages, group boxes and radio
 * groups refer to each other consistently, and pin the captions of the named group boxes. The
 * MemoryForm tests confirm that a fresh form takes its texts and check states from the table
 * defaults, and that checking a radio button clears only the other buttons of its group.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/controls.hpp"
#include "core/memory_form.hpp"

namespace quillary {
namespace {

// Returns the sorted names of one kind that carry no explicit section, which are the ones saved
// under the kind's own section; sorting makes the comparison independent of table order.
std::vector<std::string> namesOfKind(ControlKind kind) {
  std::vector<std::string> names;
  for (const ControlSpec& c : controlTable()) {
    if (c.kind == kind && c.section.empty()) names.emplace_back(c.name);  // the kind's own section
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Sorts a copy, so the expected lists can be written in any order.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The keys the settings file holds, section by section: the saved controls must be
// exactly these, or files written by earlier versions stop restoring.
TEST(ControlTable, SavedControlsAreExactlyTheSettingsKeys) {
  // Edit-box keys are compared as a sorted set, so any extra, missing or renamed table entry
  // fails. Odd names such as 编辑框1 and 编辑框3 must stay exactly as they are.
  EXPECT_EQ(namesOfKind(ControlKind::EditBox), sorted({"编辑框_图床服务器url",
                                                       "编辑框_字数限制3",
                                                       "编辑框_段子日志",
                                                       "编辑框_段子屏蔽词",
                                                       "编辑框_段子目录",
                                                       "编辑框_伪原创文件夹",
                                                       "编辑框_gif本地目录",
                                                       "编辑框_字数限制1",
                                                       "编辑框_段子提示语",
                                                       "编辑框_字数限制2",
                                                       "编辑框_序号开头",
                                                       "编辑框_生成过滤",
                                                       "编辑框_gif",
                                                       "编辑框_标题前",
                                                       "编辑框_字数限制",
                                                       "编辑框_素材次数",
                                                       "编辑框_文章数量",
                                                       "编辑框_gif个数",
                                                       "编辑框_段子配图目录",
                                                       "编辑框_段子个数",
                                                       "编辑框_文章伪原创日志",
                                                       "编辑框_待伪原创文本",
                                                       "编辑框_密钥",
                                                       "编辑框_appid",
                                                       "编辑框3",
                                                       "编辑框1",
                                                       "编辑框_日志",
                                                       "编辑框_不改写词语",
                                                       "编辑框_最低改写度",
                                                       "编辑框_每月额度",
                                                       "编辑框_段子近似度",
                                                       "编辑框_图片近似距离"}));
  // Radio-button and check-box keys are held to the same exact-set rule.
  EXPECT_EQ(namesOfKind(ControlKind::RadioButton),
            sorted({"单选框_UTF8", "单选框_gb2312", "单选框_采集段子", "单选框_采集段子和gif",
                    "单选框_自备素材", "单选框_采集素材", "单选框_不要配图", "单选框_生成html",
                    "单选框_生成txt", "单选框_本地图片", "单选框_网络美女", "单选框_伪原创_高级",
                    "单选框_伪原创_基础", "单选框_翻译高级版", "单选框_翻译标准版",
                    "单选框_中英日中", "单选框_中英中", "单选框_外链", "单选框_本地"}));
  EXPECT_EQ(namesOfKind(ControlKind::CheckBox),
            sorted({"选择框_去除图片路径", "选择框_自动删除本地图片", "选择框_强制静态图",
                    "选择框_智力图", "选择框_伪原创", "选择框_gif加序号", "选择框_不压缩",
                    "选择框_密钥隐藏", "选择框23", "选择框22", "选择框1"}));
}

// Walks the tab pages first and then the controls, using findControl to check every cross
// reference.
TEST(ControlTable, StructureIsConsistent) {
  std::set<std::string_view> names;
  std::set<std::string_view> pages;
  for (const TabPageSpec& p : tabPages()) {
    // Page names must be unique, and each page's tabSet must name a control of kind TabSet.
    EXPECT_TRUE(pages.insert(p.page).second) << p.page;
    const ControlSpec* set = findControl(p.tabSet);
    ASSERT_NE(set, nullptr) << p.tabSet;
    EXPECT_EQ(set->kind, ControlKind::TabSet);
  }
  std::map<std::string_view, std::vector<const ControlSpec*>> radioGroups;
  for (const ControlSpec& c : controlTable()) {
    EXPECT_TRUE(names.insert(c.name).second) << "duplicate " << c.name;
    // findControl must return the table entry itself, so a second entry with the same name would
    // also fail here.
    EXPECT_EQ(findControl(c.name), &c);
    if (!c.page.empty()) {
      EXPECT_TRUE(pages.count(c.page)) << c.name << " on unknown page " << c.page;
    }
    if (!c.group.empty()) {
      // A group is declared before what it holds and on the same page.
      const ControlSpec* g = findControl(c.group);
      ASSERT_NE(g, nullptr) << c.name;
      EXPECT_EQ(g->kind, ControlKind::GroupBox);
      EXPECT_EQ(g->page, c.page) << c.name;
      // Comparing addresses within the table checks declaration order: the group box must come
      // earlier.
      EXPECT_LT(g, &c) << c.name;
    }
    if (c.kind == ControlKind::RadioButton) {
      EXPECT_FALSE(c.radioGroup.empty()) << c.name;
      radioGroups[c.radioGroup].push_back(&c);
    }
  }
  // There are exactly eleven radio groups, and each needs at least two buttons with exactly one of
  // them checked by default.
  EXPECT_EQ(radioGroups.size(), 11u);
  for (const auto& [group, members] : radioGroups) {
    EXPECT_GE(members.size(), 2u) << group;
    EXPECT_EQ(
        std::count_if(members.begin(), members.end(), [](auto* m) { return m->defaultChecked; }), 1)
        << group;
  }
  // An unknown name yields nullptr rather than some fallback entry.
  EXPECT_EQ(findControl("不存在"), nullptr);
}

// The named group boxes, their captions and a control each one frames.
TEST(ControlTable, NamedGroupsFrameTheirControls) {
  // Each case pairs a group box, its exact caption (the trailing space of 分组框10 included) and one
  // control whose group field must name that box.
  struct Case {
    ControlId group;
    std::string_view caption;
    ControlId member;
  };
  const Case cases[] = {
      {"分组框1", "文章生成配置：", ctl::PictureGroup},
      {"分组框7", "图片素材设置(支持gif、jpg、png、jpeg等格式)", ctl::GifCount},
      {"分组框6", "段子设置：", ctl::JokeCount},
      {"分组框2", "图片url配置（外链就是把本地配图上传到服务器，直接可以复制粘贴到网页发表）",
       ctl::ExternalLinks},
      {"分组框4", "片尾设置：", ctl::QuizPicture},
      {"分组框8", "内容生成设置", ctl::ArticleCount},
      {"分组框14", "生成文件编码（部分网站可能只支持utf8）", ctl::Utf8},
      {"分组框3", "此功能用于过滤不需要的词语（不需要请留空）", ctl::GenerateFilter},
      {"分组框9", "伪原创方案设置（意思不变，文字变化，部分文字可能会错误，比如人名等）",
       ctl::ChainEnglishJapanese},
      {"分组框10", "百度翻译api设置（里面预设的是错误的，请申请自己的） ", ctl::HideKey},
      {"分组框11", "需要伪原创的文本内容，最多2000字：", ctl::RewriteText},
      {"分组框12", "设置（每天生成不限数量）", ctl::RewriteModeAdvanced},
      {"分组框15", "资源服务器（不懂请务必留空，不要设置数据）", ctl::ImageServerUrl},
      {"分组框5", "屏蔽词，一行一个，不要乱设置，不清楚不要动", ctl::GlobalBlockWords},
  };
  for (const Case& c : cases) {
    const ControlSpec* group = findControl(c.group);
    ASSERT_NE(group, nullptr) << c.group;
    EXPECT_EQ(group->kind, ControlKind::GroupBox) << c.group;
    EXPECT_EQ(group->caption, c.caption) << c.group;
    const ControlSpec* member = findControl(c.member);
    ASSERT_NE(member, nullptr) << c.member;
    EXPECT_EQ(member->group, c.group) << c.member;
  }
}

TEST(MemoryForm, StartsFromTheTableDefaults) {
  MemoryForm form;
  struct Case {
    ControlId id;
    const char* text;
  };
  const Case texts[] = {
      {ctl::ArticleCount, "10"},
      {ctl::NumberPrefix, "搞笑段子[num]："},
      {ctl::BlockWords, "微信\r\nQQ\r\n公众号\r\n天天趣图\r\n更多精彩"},
      {ctl::GenerateFilter,
       "搞笑神回复[num]：\r\n搞笑段子[num]：\r\n搞笑段子\r\n爆笑一刻\r\n[num]、"},
      {ctl::RewriteResult, "伪原创的结果"},
      {ctl::LibraryFolder, ""},
      {ctl::StartGenerate, "开始生成"},
      {ctl::ConvertToText, "把所有段子转换成txt明文"},
      {ctl::GenerateHint, "提示："},
      {ctl::ImportHint,
       "注意：导入成功后，软件会删除图片，请自行提前备份。\r\n\r\n导入成功的图片，会保存在软件运行"
       "目录gif文件夹。\r\n\r\n"
       "支持：png、jpg格式图片，单图大小不要超过4M\r\n\r\n导入的图片不能保证永久有效，请把原图自己"
       "备份下，以后如果不能用，需要重新导入。"},
  };
  // Default texts keep the table's CRLF breaks, and an empty default reads back as an empty
  // string.
  for (const Case& c : texts) EXPECT_EQ(form.text(c.id), c.text) << c.id;
  // The global block list is long, so only its start and its end are pinned; it ends without a
  // trailing break.
  EXPECT_TRUE(form.text(ctl::GlobalBlockWords).starts_with("搞笑段子\r\n爆笑一刻\r\n1、\r\n"));
  EXPECT_TRUE(form.text(ctl::GlobalBlockWords).ends_with("\r\n13、"));
  for (ControlId on : {ctl::CollectJokes, ctl::MaterialCollected, ctl::NetworkPicture,
                       ctl::ExternalLinks, ctl::OutputHtml, ctl::Gb2312, ctl::ChainEnglish,
                       ctl::TranslateStandard, ctl::RewriteModeBasic}) {
    EXPECT_TRUE(form.checked(on)) << on;
  }
  for (ControlId off :
       {ctl::ShowLog, ctl::Rewrite, ctl::HideKey, ctl::OutputTxt, ctl::LocalPaths, ctl::Utf8}) {
    EXPECT_FALSE(form.checked(off)) << off;
  }
  EXPECT_FALSE(form.masked(ctl::SecretKey));
}

TEST(MemoryForm, RadioButtonsOfAGroupExcludeEachOther) {
  MemoryForm form;
  // Checking LocalPicture clears NetworkPicture and NoJokePicture in the same radio group, while
  // ExternalLinks in another group keeps its default.
  form.setChecked(ctl::LocalPicture, true);
  EXPECT_TRUE(form.checked(ctl::LocalPicture));
  EXPECT_FALSE(form.checked(ctl::NetworkPicture));
  EXPECT_FALSE(form.checked(ctl::NoJokePicture));
  EXPECT_TRUE(form.checked(ctl::ExternalLinks));  // other groups untouched
}

}  // namespace
}  // namespace quillary
