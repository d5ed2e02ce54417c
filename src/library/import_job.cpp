#include "library/import_job.hpp"

#include <string>
#include <system_error>

#include "library/material_library.hpp"
#include "library/near_duplicate_gate.hpp"
#include "library/picture_metadata.hpp"
#include "library/picture_upload.hpp"
#include "support/file_util.hpp"

namespace quillary {

using namespace std::chrono_literals;

namespace {

constexpr std::size_t kMaxSkippedBytes = 1000;  // files this small are not pictures

// The library folder imports go to.
std::filesystem::path libraryFolder(JobContext& ctx) {
  const std::string text = ctx.form().text(ctl::LibraryFolder);
  return text.empty() ? ctx.runDir() / "gif" : pathFromUtf8(text);
}

// The library must take files before anything is uploaded: an upload whose item
// cannot be stored costs the service a copy and the user nothing but confusion.
Status libraryWritable(const std::filesystem::path& library) {
  if (Status made = createFolderPath(library); !made) return made;
  Result<std::filesystem::path> probe = stageFile(library / "probe", "");
  if (!probe) return probe.status();
  return removeFile(probe.value());
}

[[noreturn]] void importFailed(JobContext& ctx, const std::string& text) {
  ctx.form().setText(ctl::ImportHint, text);
  throw JobFailed(text);
}

}  // namespace

void runImport(JobContext& ctx) {
  Form& form = ctx.form();
  const auto sources = listItems(pathFromUtf8(form.text(ctl::ImportFolder)), kImportSourcePattern);
  form.setEnabled(ctl::StartImport, false);
  const std::filesystem::path libraryAtStart = libraryFolder(ctx);
  if (!sources.empty()) {
    if (Status writable = libraryWritable(libraryAtStart); !writable) {
      importFailed(ctx, "素材目录无法写入，没有导入任何图片：" + writable.error());
    }
  }
  removeStaleTemporaries(libraryAtStart);
  NearDuplicateGate nearDuplicates(ctx, libraryAtStart, ctl::ImportHint);
  for (const auto& source : sources) {
    const DecodedText caption = fileNameCaption(source);
    const std::string original = readFileBytes(source);
    if (original.size() > kMaxSkippedBytes) {
      // Camera, time and position stay on the user's machine; the key is that of
      // what is stored and uploaded.
      const StrippedPicture picture = stripPictureMetadata(original);
      if (!picture.ok) {
        form.setText(ctl::ImportHint, "无法去除图片的隐私信息，未导入：" + pathToUtf8(source) +
                                          "（" + picture.error + "）");
        continue;
      }
      const std::string& bytes = picture.bytes;
      const ItemKey key = itemKey(bytes);
      const auto library = libraryFolder(ctx);
      const auto target = library / (key + ".jpg");
      std::error_code ec;
      if (std::filesystem::exists(target, ec)) {
        form.setText(ctl::ImportHint, "之前已经导入过此图片：" + pathToUtf8(target));
        continue;
      }
      if (nearDuplicates.rejectsPicture(bytes, caption.text, pathToUtf8(source))) continue;
      const std::string link = uploadPicture(ctx, bytes, key);
      if (link.empty()) continue;
      // The source stays for a later run when its item could not be written.
      if (Status made = createFolderPath(library); !made) {
        importFailed(ctx, "保存失败：" + made.error() + "\r\n源图片已保留：" + pathToUtf8(source));
      }
      if (Status written =
              ctx.commitFile(target, pictureItemWithLinkBytes(bytes, caption.text, link));
          !written) {
        importFailed(ctx,
                     "保存失败：" + written.error() + "\r\n源图片已保留：" + pathToUtf8(source));
      }
      nearDuplicates.stored(target);
      ctx.itemStored();
      form.setText(ctl::ImportHint, "导入成功：" + caption.text + "  ");
      // A name that could not be read whole lives on only in the source file.
      if (form.checked(ctl::DeleteImported) && caption.lossless) {
        if (Status deleted = ctx.commitRemoval(source); !deleted) {
          form.setText(ctl::ImportHint,
                       "导入成功：" + caption.text + "  但源图片删除失败：" + deleted.error());
        }
      }
    }
    ctx.waitFor(1s);
  }
  form.setEnabled(ctl::StartImport, true);
  form.setText(ctl::ImportHint, "导入完成");
}

}  // namespace quillary
