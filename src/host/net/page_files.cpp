/*
 * Reads a fixed set of web files into memory, each with a gzip copy, and looks them up by request
 * path. LoadPageFiles walks kTable and gives up at the first file it cannot take, so a result
 * holds the full table. Find searches only what was loaded and does not touch the disk. PageFolder
 * just picks a path, without checking that it exists.
 */
#include "host/net/page_files.h"

#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zv::net {
namespace {

struct Entry {
  std::string_view path, type;
};
// The page and what it loads: nothing else is ever served.
constexpr std::array kTable{
    Entry{"/index.html", "text/html; charset=utf-8"},
    Entry{"/page.js", "text/javascript; charset=utf-8"},
    Entry{"/page.css", "text/css; charset=utf-8"},
    Entry{"/sw.js", "text/javascript; charset=utf-8"},
    Entry{"/manifest.webmanifest", "application/manifest+json"},
    Entry{"/icon.svg", "image/svg+xml"},
    Entry{"/zorvanek.js", "text/javascript; charset=utf-8"},
    Entry{"/zorvanek.wasm", "application/wasm"},
};
// No file of the page is near this; a larger one is refused, not held.
constexpr std::streamoff kMaxFileBytes = 64 << 20;

// Returns an empty string on failure. That is unambiguous, since even an empty body compresses to
// a gzip header and trailer.
std::string Gzip(const std::string& body) {
  z_stream z{};
  // 15 + 16: a gzip wrapper rather than zlib's own.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // The single deflate call below has to finish in one go, so the buffer gets the worst-case size
  // first.
  std::string out(deflateBound(&z, static_cast<uLong>(body.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  z.avail_in = static_cast<uInt>(body.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int done = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return done == Z_STREAM_END ? out : std::string();
}

std::string OwnFolder() {
  std::array<char, 4096> path{};
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return {};
  // readlink does not end the path with a zero, so its length comes from `n`.
  std::string own(path.data(), static_cast<size_t>(n));
  return own.substr(0, own.rfind('/') + 1);
}

}  // namespace

// The match is exact, and the pointer goes into `files`, so it holds only while that list stays
// unchanged.
const PageFile* PageFiles::Find(std::string_view path) const {
  if (path == "/") path = "/index.html";
  for (const PageFile& file : files)
    if (file.path == path) return &file;
  return nullptr;
}

std::string PageFolder() {
  if (const char* chosen = std::getenv("ZORVANEK_WEB"); chosen != nullptr && *chosen != '\0') return chosen;
  // The closing slash keeps /a/build from matching /a/build2/.
  const std::string build = ZV_BUILD_DIR "/";
  if (OwnFolder().starts_with(build)) return ZV_CHECKOUT_PAGE_DIR;
  return ZV_INSTALLED_PAGE_DIR;
}

std::optional<PageFiles> LoadPageFiles(const std::string& folder, std::string& error) {
  PageFiles page;
  page.folder = folder;
  for (const Entry& entry : kTable) {
    const std::string name = folder + std::string(entry.path);
    // Opened at the end so that tellg gives the size, which is checked before the body is
    // allocated.
    std::ifstream in(name, std::ios::binary | std::ios::ate);
    if (!in) {
      error = name + ": " + std::strerror(errno);
      return std::nullopt;
    }
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxFileBytes) {
      error = name + ": not a file of the page";
      return std::nullopt;
    }
    in.seekg(0);
    std::string body(static_cast<size_t>(size), '\0');
    if (!in.read(body.data(), size)) {
      error = name + ": cannot be read";
      return std::nullopt;
    }
    std::string gzipped = Gzip(body);
    page.files.push_back(PageFile{entry.path, entry.type, std::move(body), std::move(gzipped)});
  }
  return page;
}

}  // namespace zv::net
