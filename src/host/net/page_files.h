// The web page's files, which a host serves to a browser that joins it: a
// fixed table of names and content types, the bodies read once from the
// page's folder at the start, each with a gzip copy. A request only picks a
// row of the table; nothing in it names a file on disk.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::net {

struct PageFile {
  std::string_view path;  // as asked for: "/index.html"
  std::string_view type;  // "text/html; charset=utf-8"
  std::string body;
  std::string gzipped;
};

struct PageFiles {
  std::string folder;  // where they were read from
  std::vector<PageFile> files;
  // The file a request's path asks for ("/" is the index), or null.
  const PageFile* Find(std::string_view path) const;
};

// The folder the page is read from: $ZORVANEK_WEB if set; the checkout's
// build-web/ for a program run from its build tree; the installed one
// (/usr/share/zorvanek/web) otherwise.
std::string PageFolder();

// Reads every file of the table from `folder`. Null, with the reason, when
// one is missing or unreadable.
std::optional<PageFiles> LoadPageFiles(const std::string& folder, std::string& error);

}  // namespace zv::net
