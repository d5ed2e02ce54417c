#pragma once
// The articles in the output folder "html": an HTML file per article, or a folder
// per text article holding "内容.txt" and its pictures. Listed newest first, read
// back as text for previewing. Window-free; runs off the window thread.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quillary {

inline constexpr std::string_view kTextArticleFile = "内容.txt";

enum class ArticleForm { Html, Text };

struct ArticleEntry {
  std::string title;                 // the file or folder name without ".html"
  ArticleForm form = ArticleForm::Html;
  std::filesystem::path file;        // the HTML file or the folder's "内容.txt"
  std::uintmax_t bytes = 0;
  std::filesystem::file_time_type modified{};
};

// Newest first. Text article folders without "内容.txt" (yet) are left out.
std::vector<ArticleEntry> listArticles(const std::filesystem::path& htmlFolder);

struct ArticleText {
  std::string utf8;
  std::string encoding;              // "GBK" or "UTF-8"
  bool readable = false;
};
// HTML articles are GBK; text articles GBK or UTF-8 (with or without a byte-order
// mark): valid UTF-8 reads as UTF-8, anything else as GBK.
ArticleText readArticle(const ArticleEntry& article);

}  // namespace quillary
