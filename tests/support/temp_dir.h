#pragma once
// A fresh host directory for a test, removed with everything in it afterwards.

#include <string>
#include <vector>

namespace taviq::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  // Writes a host file (creating directories on the way); returns its path.
  std::string write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  std::vector<std::string> names() const { return names_in(path_); }
  static std::vector<std::string> names_in(const std::string& dir);  // the entries, sorted
  void make_dir(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace taviq::test
