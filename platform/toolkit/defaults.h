// A database of settings in the syntax of X resource files. It needs no display.
#pragma once

#include <optional>
#include <string>

struct _XrmHashBucketRec;

namespace toolkit {

class Defaults {
 public:
  Defaults();
  Defaults(const Defaults&) = delete;
  Defaults& operator=(const Defaults&) = delete;
  ~Defaults();

  /// What is merged overrides what is there. False when the file cannot be read.
  bool merge_file(const std::string& path);
  void merge_text(const std::string& lines);

  /// An empty class stands for the name.
  std::optional<std::string> find(const std::string& name,
                                  const std::string& class_name = "") const;

  /// The fallback also answers for a value that is not of the type asked for.
  std::string text(const std::string& name, const std::string& fallback) const;
  int integer(const std::string& name, int fallback, const std::string& class_name = "") const;
  bool boolean(const std::string& name, bool fallback) const;

  void set_text(const std::string& name, const std::string& value);
  void set_integer(const std::string& name, int value);
  void set_boolean(const std::string& name, bool value);

 private:
  _XrmHashBucketRec* database_ = nullptr;
};

}  // namespace toolkit
