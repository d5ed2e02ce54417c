#pragma once
// Addresses for the pictures of an article: local copies beside the articles, the
// link stored with a collected picture, or an upload to the material service; and
// the picture of each joke (none, a network picture, or one of the user's JPEGs).
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/form.hpp"
#include "core/service_settings.hpp"
#include "generate/article_composer.hpp"
#include "support/http_client.hpp"

namespace quillary {

inline constexpr std::string_view kNoJpegMessage =
    "您选中了为段子配图，并使用本地文件，但是您设置的文件夹内没有找到合适的jpg图片";
inline constexpr std::string_view kTryGeneratingMessage = "请直接生成测试。";

// runDir/"html"/"img": local copies of an article's pictures.
std::filesystem::path pictureCopyFolder(const std::filesystem::path& runDir);

// The link of the i-th picture of the picture section. `fileBytes` is the picture
// file as already read (may be empty: it is then read here).
std::string pictureLink(Generation& gen, int i, const std::filesystem::path& path,
                        std::string_view fileBytes, std::string_view pictureKey);

enum class JokePictureOutcome { Added, Skip, EndSection };
// Adds the i-th joke (text n, possibly changed here) with its picture, or none, to
// the joke block.
JokePictureOutcome jokePicture(Generation& gen, WorkingArticle& article, int i, std::string& n);

// A picture uploaded for a page: the host's link read as GBK text (empty on failure).
std::string uploadedPictureLink(JobContext& ctx, std::string_view bytes, std::string_view key,
                                HttpMethod method);

// One of the service's network pictures (kNetworkPictureCount), at random.
std::string networkPictureLink(const std::string& linkEndpoint, RandomSource& random);
std::string networkPictureUrl(std::string_view linkEndpoint, long long n);

// The "标签15" preview: opens a random network picture; from the fourth press on
// (counted in `presses`, which belongs to the window) it also shows "请直接生成测试。".
void previewJokePicture(Form& form, const std::string& linkEndpoint, RandomSource& random,
                        std::atomic<long long>& presses,
                        const std::function<void(const std::string&)>& openUrl);

}  // namespace quillary
