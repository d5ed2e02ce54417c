/*
 * Builds the failure texts of Status: failure stores a reason that is never empty, and
 * systemFailure joins what failed to systemErrorText's wording of an errno value. systemErrorText
 * has fixed texts for common file-system errors and otherwise falls back to the number plus the
 * standard library's message.
 */
#include "support/result.hpp"

#include <cerrno>
#include <system_error>

namespace quillary {

Status Status::failure(std::string reason) {
  Status s;
  s.failed_ = true;
  // An empty reason is replaced by a fixed text, so a failed Status always has a non-empty
  // error().
  s.reason_ = reason.empty() ? "未知错误" : std::move(reason);
  return s;
}

Status Status::systemFailure(std::string_view what, int errorNumber) {
  std::string reason(what);
  if (!reason.empty()) reason += "：";
  reason += systemErrorText(errorNumber);
  return failure(std::move(reason));
}

std::string systemErrorText(int errorNumber) {
  switch (errorNumber) {
    case ENOSPC:
      return "磁盘空间不足";
    case EDQUOT:
      return "超出磁盘配额";
    case EACCES:
    case EPERM:
      return "没有权限";
    case EROFS:
      return "磁盘是只读的";
    case ENOENT:
      return "文件或文件夹不存在";
    case ENOTDIR:
      return "路径中有一项不是文件夹";
    case EISDIR:
      return "这是一个文件夹";
    case EEXIST:
      return "已经存在";
    case ENAMETOOLONG:
      return "名称太长";
    case EIO:
      return "读写出错";
    case EFBIG:
      return "磁盘已满或文件超出大小限制";
    case EBUSY:
      return "正被占用";
    case EMFILE:
    case ENFILE:
      return "打开的文件太多";
    default:
      break;
  }
  return "系统错误 " + std::to_string(errorNumber) + "（" +
         std::generic_category().message(errorNumber) + "）";
}

}  // namespace quillary
