#pragma once
// The first-start disclaimer: shown (OK and Cancel) before any window until the user
// agrees once; the agreement is the presence of the marker "mvbq.dll" in the user's
// Documents folder. Its content is never read back.
//
// On Windows the marker gets the hidden attribute. Linux hides only names that
// start with a dot, and the marker's name is fixed, so here it stays visible.
#include <filesystem>
#include <string_view>

#include "support/result.hpp"

namespace quillary {

inline constexpr std::string_view kDisclaimerCaption = "免责声明";
inline constexpr std::string_view kDisclaimerText =
    "免责声明：\r\n"
    "  1、本软件是本工作室在业余时间开发的一款安全，绿色产品；\r\n"
    "  2、本软件只供技术交流研究使用，利用本软件下载、生成的任何内容，和本工作室无关；\r\n"
    "  "
    "3、本软件绝对不针对任何一家平台，如果有人利用软件用于非法用途，本工作室将保留追究其民事以及刑"
    "事责任的权利；\r\n"
    "  "
    "4、因使用本软件而引起的任何意外、疏忽、合约毁坏、诽谤、版权或知识产权侵犯及其所造成的任何损失"
    "，本工作室概不负责，"
    "亦概不承担任何民事或者刑事法律责任；\r\n"
    "  "
    "5、本软件只要在官网下载，我们保证无任何病毒和恶意代码，如果360或者其他工具提示病毒，是杀毒软件"
    "误报，"
    "添加信任或者关闭杀毒软件即可。如果确实担心，可以联系客服，我们提交给杀毒软件厂商解除报毒。\r\n"
    "  6、以上内容，本工作室保留最终解释权。\r\n"
    "如果您已认真阅读并同意以上内容，请点击“确定”，否则请删除与本软件相关的所有资源。\r\n"
    "本信息仅弹出一次。";
inline constexpr std::string_view kDisclaimerMarkerName = "mvbq.dll";

// <Documents>/mvbq.dll
std::filesystem::path disclaimerMarkerPath();
// True when this user has agreed before (the marker exists).
bool disclaimerAccepted();
// Records the agreement. When that fails the disclaimer shows again at the next
// start; the caller tells the user why.
Status recordDisclaimerAccepted();

}  // namespace quillary
