/*
 * Produces the link text an article uses for each picture. For a picture-section picture, the form
 * chooses one of three sources: a local copy under the run folder, the link stored in a collected
 * picture's bytes, or an upload by GET. For a joke, it chooses a random local JPEG (uploaded by
 * POST or copied), a random network picture address, or no picture. Local copies get names that do
 * not overwrite a different picture already in the copy folder.
 */
#include "generate/picture_links.hpp"

#include <atomic>
#include <system_error>

#include "core/picture_host.hpp"
#include "generate/filter_rules.hpp"
#include "library/picture_upload.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary {

namespace {

// Copies picture bytes to the local copy folder. A source that is gone gives no
// copy; the article still links to the name.
void writeCopy(JobContext& ctx, const std::filesystem::path& target, std::string_view bytes) {
  // Empty bytes, which a vanished source gives, write nothing.
  if (bytes.empty()) return;
  // The stop check comes before the folder or file is created.
  ctx.checkStop();
  // Both failures are ignored: the link is returned either way.
  createFolderPath(target.parent_path()).ignoreFailure();
  atomicWrite(target, bytes).ignoreFailure();
}

// The name a copy of `bytes` gets in `folder`: stem + extension, or the first of
// stem + "-2", "-3" ... that is free or already holds these bytes. A copy never
// replaces another picture that an earlier article links to.
std::string copyName(const std::filesystem::path& folder, const std::string& stem,
                     std::string_view extension, std::string_view bytes) {
  // Example: stem "k_1" and ".gif" try "k_1.gif", "k_1-2.gif", "k_1-3.gif" and so on. A name with
  // identical bytes is reused, so the same picture keeps one copy.
  for (int k = 1;; ++k) {
    std::string name = (k == 1 ? stem : stem + "-" + std::to_string(k)) + std::string(extension);
    std::error_code ec;
    // When the existence check errors, that name is skipped and the next suffix is tried.
    if (!std::filesystem::exists(folder / name, ec) && !ec) return name;
    if (!ec && readFileBytes(folder / name) == bytes) return name;
  }
}

// The local copy of a picture: written when needed, its link returned.
std::string localCopy(JobContext& ctx, const std::string& stem, std::string_view extension,
                      std::string_view bytes) {
  const std::filesystem::path folder = pictureCopyFolder(ctx.runDir());
  const std::string name = copyName(folder, stem, extension, bytes);
  writeCopy(ctx, folder / name, bytes);
  // A relative link that matches the html/img folder beside the articles.
  return "img/" + name;
}

}  // namespace

std::filesystem::path pictureCopyFolder(const std::filesystem::path& runDir) {
  return runDir / "html" / "img";
}

std::string pictureLink(Generation& gen, int i, const std::filesystem::path& path,
                        std::string_view fileBytes, std::string_view pictureKey) {
  Form& form = gen.form();
  std::string read;
  // Reads the file only when the caller passed no bytes. The result is kept in `read`, so the
  // returned view stays valid.
  auto bytes = [&]() -> std::string_view {
    if (!fileBytes.empty()) return fileBytes;
    if (read.empty()) read = readFileBytes(path);
    return read;
  };
  // Local paths win over the other modes. The copy is always named with ".gif": key "k" and i 2
  // give "k_2.gif".
  if (form.checked(ctl::LocalPaths)) {
    return localCopy(gen.ctx, std::string(pictureKey) + "_" + std::to_string(i), ".gif", bytes());
  }
  // A collected picture carries its own link inside its bytes.
  if (form.checked(ctl::MaterialCollected)) return readLink(bytes());
  return uploadedPictureLink(gen.ctx, bytes(), pictureKey, HttpMethod::Get);
}

JokePictureOutcome jokePicture(Generation& gen, WorkingArticle& article, int i, std::string& n) {
  Form& form = gen.form();
  // jpgCount is the folder's count at section start, while jpgList shrinks as JPEGs are used.
  if (form.checked(ctl::LocalPicture)) {
    // An empty folder shows the message and skips this joke. A list used up during the section
    // ends the section instead.
    if (article.jpgCount == 0) {
      form.showMessage(kNoJpegMessage);
      return JokePictureOutcome::Skip;
    }
    if (article.jpgList.empty()) return JokePictureOutcome::EndSection;
    // The general generator is reseeded before the draw. An out-of-range result falls back to the
    // first JPEG.
    gen.random.reseedRandom();
    const long long size = static_cast<long long>(article.jpgList.size());
    long long j = gen.random.randomInRange(1, size);
    if (j < 1 || j > size) j = 1;
    const std::filesystem::path jpg = article.jpgList[static_cast<std::size_t>(j - 1)];
    // This changes the caller's text, so the stripped form is what the caller keys and logs
    // afterwards.
    n = stripNumbering(n);
    std::string link;
    const std::string bytes = readFileBytes(jpg);
    // Uploads are keyed by the JPEG bytes. Copies are named from the article's picture key and the
    // joke number.
    if (form.checked(ctl::ExternalLinks)) {
      link = uploadedPictureLink(gen.ctx, bytes, itemKey(bytes), HttpMethod::Post);
    } else {
      link = localCopy(gen.ctx, article.pictureKey + "_" + std::to_string(i), ".jpg", bytes);
    }
    jokeFragment(article, n, link);
    // Erasing by position keeps each JPEG to one use per article.
    article.jpgList.erase(article.jpgList.begin() + (j - 1));
    return JokePictureOutcome::Added;
  }
  if (form.checked(ctl::NetworkPicture)) {
    jokeFragment(article, n, networkPictureLink(gen.ctx.services().linkEndpoint, gen.random));
    return JokePictureOutcome::Added;
  }
  plainJokeFragment(article, n);
  return JokePictureOutcome::Added;
}

std::string uploadedPictureLink(JobContext& ctx, std::string_view bytes, std::string_view key,
                                HttpMethod method) {
  return fromGbk(uploadPicture(ctx, bytes, key, method));
}

std::string networkPictureUrl(std::string_view linkEndpoint, long long n) {
  // The address is the endpoint, "/wlmn/", the key of the GBK text "morvandel" plus n, then
  // ".jpg". For n 7 the key is made from "morvandel7".
  return std::string(linkEndpoint) + "/wlmn/" + itemKey(toGbk("morvandel" + std::to_string(n))) +
         ".jpg";
}

std::string networkPictureLink(const std::string& linkEndpoint, RandomSource& random) {
  random.reseedRandom();
  return networkPictureUrl(linkEndpoint, random.randomInRange(1, kNetworkPictureCount));
}

void previewJokePicture(Form& form, const std::string& linkEndpoint, RandomSource& random,
                        std::atomic<long long>& presses,
                        const std::function<void(const std::string&)>& openUrl) {
  const std::string url = networkPictureLink(linkEndpoint, random);
  if (openUrl) openUrl(url);
  // The counter increments first: presses 1 to 3 only open the picture, and from the fourth on the
  // message shows too. A press still counts when openUrl is empty.
  if (++presses > 3) form.showMessage(kTryGeneratingMessage);
}

}  // namespace quillary
