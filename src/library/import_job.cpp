#include "library/import_job.hpp"

#include <string>
#include <system_error>

#include "library/material_library.hpp"
#include "support/file_util.hpp"

namespace quillary {

namespace {

constexpr std::size_t kMaxSkippedBytes = 1000;  // files this small are not pictures
constexpr std::string_view kUploadPath = "/geturl?file=";

// The picture's external link, or empty when the upload failed.
std::string upload(JobContext& ctx, const ItemKey& key, const std::string& bytes) {
  HttpRequestOptions options = ctx.httpOptions();
  options.cookies = "km=" + ctx.services().accessCredential;
  options.bodyBytes = bytes;
  const HttpResult result = fetchBytes(ctx.services().linkEndpoint + std::string(kUploadPath) + key, options);
  ctx.checkStop();
  // An error page's text is not a link. The link is kept byte for byte as returned.
  if (!result.ok2xx()) return {};
  return result.body;
}

}  // namespace

void runImport(JobContext& ctx) {
  Form& form = ctx.form();
  const auto sources = listItems(pathFromUtf8(form.text(ctl::ImportFolder)), kImportSourcePattern);
  form.setEnabled(ctl::StartImport, false);
  const std::string libraryAtStart = form.text(ctl::LibraryFolder);
  removeStaleTemporaries(libraryAtStart.empty() ? ctx.runDir() / "gif" : pathFromUtf8(libraryAtStart));
  for (const auto& source : sources) {
    const DecodedText caption = fileNameCaption(source);
    const std::string bytes = readFileBytes(source);
    if (bytes.size() > kMaxSkippedBytes) {
      const ItemKey key = itemKey(bytes);
      std::string libraryText = form.text(ctl::LibraryFolder);
      const auto library = libraryText.empty() ? ctx.runDir() / "gif" : pathFromUtf8(libraryText);
      const auto target = library / (key + ".jpg");
      std::error_code ec;
      if (std::filesystem::exists(target, ec)) {
        form.setText(ctl::ImportHint, "之前已经导入过此图片：" + pathToUtf8(target));
        continue;
      }
      const std::string link = upload(ctx, key, bytes);
      if (link.empty()) continue;
      createFolderPath(library);
      // Source kept for a later run when the item could not be written.
      if (!ctx.commitFile(target, pictureItemWithLinkBytes(bytes, caption.text, link))) continue;
      ctx.itemStored();
      form.setText(ctl::ImportHint, "导入成功：" + caption.text + "  ");
      // A name that could not be read whole lives on only in the source file.
      if (form.checked(ctl::DeleteImported) && caption.lossless) deleteItem(source);
    }
    ctx.waitFor(1, 1);
  }
  form.setEnabled(ctl::StartImport, true);
  form.setText(ctl::ImportHint, "导入完成");
}

}  // namespace quillary
