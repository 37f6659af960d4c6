// Which way the layers point (HACKING.md): a unit (a header and its source)
// includes only units of its own layer or below, no unit or folder reaches
// itself again through its includes, and nothing above platform/ includes a
// system header for a terminal, a file descriptor or a process.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// HACKING.md's order, from the top down: a folder may include its own
// layer and those below it. A new folder under src/ needs its row here.
struct FolderLayer {
  const char* folder;  // under src/; "." is the top (main.cpp)
  int layer;
};
constexpr FolderLayer kLayers[] = {
    {".", 1},
    {"page", 1},
    {"start", 2},
    {"config", 3},
    {"dropfiles", 3},
    {"sysop", 3},
    {"door", 4},
    {"comm", 5},
    {"screen", 5},
    {"platform/host", 6},
    {"platform/terminal", 7},
    {"platform/pc", 7},
};

// The system headers of terminals, descriptors and processes, which only
// platform/ may include.
constexpr const char* kHostHeaders[] = {"unistd.h", "fcntl.h", "termios.h", "poll.h",
                                        "signal.h", "spawn.h", "pty.h",     "dirent.h"};

const fs::path kSrc = fs::path(TINDREL_SOURCE_DIR) / "src";

struct Source {
  std::string unit;                 // the path under src/ without its extension
  std::string folder;               // the unit's folder, "." at the top
  std::vector<std::string> quoted;  // #include "..." as written
  std::vector<std::string> system;  // #include <...>
};

std::string folder_of(const std::string& unit) {
  fs::path parent = fs::path(unit).parent_path();
  return parent.empty() ? "." : parent.generic_string();
}

std::string unit_name(const fs::path& p) {
  return p.parent_path().empty() ? p.stem().string()
                                 : (p.parent_path() / p.stem()).generic_string();
}

std::vector<Source> read_sources() {
  std::vector<Source> sources;
  for (const auto& e : fs::recursive_directory_iterator(kSrc)) {
    std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    Source s;
    fs::path rel = fs::relative(e.path(), kSrc);
    s.unit = unit_name(rel);
    s.folder = folder_of(s.unit);
    std::ifstream in(e.path());
    std::string line;
    while (std::getline(in, line)) {
      std::size_t at = line.find_first_not_of(" \t");
      if (at == std::string::npos || line.compare(at, 1, "#") != 0) continue;
      at = line.find_first_not_of(" \t", at + 1);
      if (at == std::string::npos || line.compare(at, 7, "include") != 0) continue;
      at = line.find_first_of("\"<", at + 7);
      if (at == std::string::npos) continue;
      std::size_t end = line.find(line[at] == '"' ? '"' : '>', at + 1);
      if (end == std::string::npos) continue;
      (line[at] == '"' ? s.quoted : s.system).push_back(line.substr(at + 1, end - at - 1));
    }
    sources.push_back(s);
  }
  return sources;
}

using Graph = std::map<std::string, std::set<std::string>>;

// The circles of the graph: every strongly connected set of more than one
// node (Tarjan's algorithm).
std::vector<std::vector<std::string>> circles(const Graph& graph) {
  std::map<std::string, int> index, low;
  std::vector<std::string> stack;
  std::set<std::string> on_stack;
  std::vector<std::vector<std::string>> found;
  int next = 0;
  std::function<void(const std::string&)> visit = [&](const std::string& v) {
    index[v] = low[v] = next++;
    stack.push_back(v);
    on_stack.insert(v);
    auto it = graph.find(v);
    if (it != graph.end())
      for (const std::string& w : it->second) {
        if (!graph.count(w)) continue;
        if (!index.count(w)) {
          visit(w);
          low[v] = std::min(low[v], low[w]);
        } else if (on_stack.count(w)) {
          low[v] = std::min(low[v], index[w]);
        }
      }
    if (low[v] != index[v]) return;
    std::vector<std::string> set;
    std::string w;
    do {
      w = stack.back();
      stack.pop_back();
      on_stack.erase(w);
      set.push_back(w);
    } while (w != v);
    if (set.size() > 1) {
      std::sort(set.begin(), set.end());
      found.push_back(set);
    }
  };
  for (const auto& [v, _] : graph)
    if (!index.count(v)) visit(v);
  return found;
}

std::string joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& n : names) all += (all.empty() ? "" : " ") + n;
  return all;
}

int layer_of(const std::string& folder) {
  for (const FolderLayer& l : kLayers)
    if (folder == l.folder) return l.layer;
  return 0;
}

class LayersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sources_ = read_sources();
    ASSERT_FALSE(sources_.empty());
    for (const Source& s : sources_) {
      units_[s.unit];
      // An include is written from src/, or from the including file's folder.
      for (const std::string& q : s.quoted) {
        std::string to =
            unit_name((fs::exists(kSrc / q) ? fs::path(q) : fs::path(s.unit).parent_path() / q)
                          .lexically_normal());
        if (to != s.unit) units_[s.unit].insert(to);
      }
    }
  }
  std::vector<Source> sources_;
  Graph units_;
};

TEST_F(LayersTest, EveryFolderHasItsLayer) {
  for (const Source& s : sources_)
    EXPECT_NE(layer_of(s.folder), 0) << "src/" << s.folder << " has no layer in kLayers";
}

TEST_F(LayersTest, NoIncludeRunsBackUpTheLayers) {
  for (const auto& [from, targets] : units_)
    for (const std::string& to : targets) {
      if (!units_.count(to)) continue;  // outside src/
      int from_layer = layer_of(folder_of(from)), to_layer = layer_of(folder_of(to));
      EXPECT_GE(to_layer, from_layer) << from << " includes " << to << ", a layer above it";
    }
}

TEST_F(LayersTest, NoCircleAmongUnitsOrFolders) {
  for (const auto& set : circles(units_)) ADD_FAILURE() << "units in a circle: " << joined(set);
  Graph folders;
  for (const auto& [from, targets] : units_) {
    folders[folder_of(from)];
    for (const std::string& to : targets)
      if (units_.count(to) && folder_of(to) != folder_of(from))
        folders[folder_of(from)].insert(folder_of(to));
  }
  for (const auto& set : circles(folders)) ADD_FAILURE() << "folders in a circle: " << joined(set);
}

TEST_F(LayersTest, OnlyPlatformIncludesTheHostsSystemHeaders) {
  for (const Source& s : sources_) {
    if (s.folder.rfind("platform", 0) == 0) continue;
    for (const std::string& h : s.system)
      for (const char* host : kHostHeaders)
        EXPECT_TRUE(h != host && h.rfind("sys/", 0) != 0) << s.unit << " includes <" << h << ">";
  }
}

// The build's add_layer rows (CMakeLists.txt): each folder's library and the
// folders it is linked with, the only ones whose calls it can reach.
Graph link_rows() {
  std::ifstream in(fs::path(TINDREL_SOURCE_DIR) / "CMakeLists.txt");
  Graph rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("add_layer(", 0) != 0) continue;
    std::istringstream words(line.substr(10, line.find(')') - 10));
    std::string folder, word;
    words >> folder;
    rows[folder];
    while (words >> word)
      if (word != "DEPENDS") rows[folder].insert(word);
  }
  return rows;
}

// The linker holds what the scan holds for calls that no include shows (a
// function declared on the spot): a folder links the folders its units
// include and no other, so the rows go down the layers as the includes do.
TEST_F(LayersTest, EachFolderLinksExactlyTheFoldersItIncludes) {
  const Graph rows = link_rows();
  Graph included;
  for (const auto& [from, targets] : units_) {
    if (folder_of(from) == ".") continue;
    included[folder_of(from)];
    for (const std::string& to : targets)
      if (units_.count(to) && folder_of(to) != folder_of(from))
        included[folder_of(from)].insert(folder_of(to));
  }
  for (const auto& [folder, below] : included) {
    auto row = rows.find(folder);
    if (row == rows.end()) {
      ADD_FAILURE() << "src/" << folder << " has no add_layer row in CMakeLists.txt";
      continue;
    }
    EXPECT_EQ(joined({row->second.begin(), row->second.end()}),
              joined({below.begin(), below.end()}))
        << "add_layer(" << folder << ") links other folders than its units include";
  }
  for (const auto& [folder, below] : rows)
    EXPECT_TRUE(included.count(folder)) << "add_layer(" << folder << ") names no folder of src/";
}

// The check finds what it is for: a made-up circle and an arrow up.
TEST(LayerCheck, FindsACircle) {
  Graph g{{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}, {"d", {"a"}}};
  ASSERT_EQ(circles(g).size(), 1u);
  EXPECT_EQ(joined(circles(g)[0]), "a b c");
  EXPECT_TRUE(circles(Graph{{"a", {"b"}}, {"b", {}}}).empty());
  EXPECT_GT(layer_of("platform/pc"), layer_of("door"));
  EXPECT_EQ(layer_of("nowhere"), 0);
}

}  // namespace
