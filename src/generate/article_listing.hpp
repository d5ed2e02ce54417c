#pragma once
// The articles in the output folder "html": an HTML file per article, or a folder
// per text article holding "内容.txt" and its pictures. Listed newest first, read
// back as text for previewing. Window-free; runs off the window thread.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "generate/article_output.hpp"

namespace quillary {

enum class ArticleForm { Html, Text };

struct ArticleEntry {
  std::string title;  // the file or folder name without ".html"
  std::string name;   // inside "html": "T.html" or "T/内容.txt" (UTF-8)
  ArticleForm form = ArticleForm::Html;
  std::filesystem::path file;  // the HTML file or the folder's "内容.txt"
  std::uintmax_t bytes = 0;
  std::filesystem::file_time_type modified{};
};

// Newest first. Text article folders without "内容.txt" (yet) are left out, and so
// are hidden files (a writer's temporaries).
std::vector<ArticleEntry> listArticles(const std::filesystem::path& htmlFolder);

// The order the articles were made in: oldest first, then by name.
void sortOldestFirst(std::vector<ArticleEntry>& articles);

struct ArticleText {
  std::string utf8;
  std::string encoding;  // "GBK" or "UTF-8"
  bool readable = false;
};
// HTML articles are GBK; text articles GBK or UTF-8 (with or without a byte-order
// mark): valid UTF-8 reads as UTF-8, anything else as GBK.
ArticleText readArticle(const ArticleEntry& article);

}  // namespace quillary
