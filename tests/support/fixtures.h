// The fixtures of tests/data, for the unit and the end-to-end tests alike.
// A text drop file is kept once, with the CR LF line ends its BBS writes;
// the LF-only copy that a package on Linux leaves is made from it, so both
// line ends are read from one file and cannot drift apart.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

enum class LineEnds { AsWritten, Lf };

inline std::string lf_line_ends(const std::string& bytes) {
  std::string lf;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] != '\r' || i + 1 == bytes.size() || bytes[i + 1] != '\n') lf += bytes[i];
  return lf;
}

// A fixture byte for byte, or with its line ends made LF; empty when it is
// missing.
inline std::string fixture_bytes(const std::string& name, LineEnds ends = LineEnds::AsWritten) {
  std::filesystem::path data =
      std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / name;
  std::ifstream in(data, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return ends == LineEnds::Lf ? lf_line_ends(bytes) : bytes;
}

// A text fixture's lines as its BBS wrote them, without their CR LF.
inline std::vector<std::string> fixture_lines(const std::string& name) {
  std::string bytes = fixture_bytes(name);
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(bytes.substr(at, end - at));
  return lines;
}
