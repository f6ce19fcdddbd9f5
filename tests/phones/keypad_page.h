// The keypad page in headless Chromium, run by one of the tests' driver
// scripts (keypad_driver.py, far_keypad_driver.py), which says what the
// page did a line at a time.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace phones {

class KeypadPage {
 public:
  // The script of tests/phones with its arguments, its output and errors
  // read back here.
  KeypadPage(const std::string& script, const std::vector<std::string>& args) {
    std::string command = "/usr/bin/python3 '" SNM_SOURCE_DIR "/tests/phones/" + script + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    driver_ = popen((command + " 2>&1").c_str(), "r");
  }
  ~KeypadPage() {
    if (driver_) pclose(driver_);
  }
  KeypadPage(const KeypadPage&) = delete;
  KeypadPage& operator=(const KeypadPage&) = delete;

  bool started() const { return driver_ != nullptr; }

  // Reads the script's lines up to the one that is the word (or, for a
  // word that ends in a space, begins with it); false, with a failure that
  // shows all it said, when it ended first.
  bool said(const std::string& word) {
    char line[1024];
    while (driver_ && fgets(line, sizeof line, driver_)) {
      all_ += line;
      std::string heard = line;
      if (heard.empty() || heard.back() != '\n') continue;
      heard.pop_back();
      const bool prefix = !word.empty() && word.back() == ' ';
      if (prefix ? heard.rfind(word, 0) == 0 : heard == word) {
        heard_ = heard;
        return true;
      }
    }
    ADD_FAILURE() << "the page did not say " << word << ":\n" << all_;
    return false;
  }
  // The line said() found last, without its newline.
  const std::string& heard() const { return heard_; }
  // Everything the script said so far.
  const std::string& all() const { return all_; }

  // Reads the script to its end; its exit status (0: the page did all it was
  // asked).
  int finish() {
    if (!driver_) return -1;
    char line[1024];
    while (fgets(line, sizeof line, driver_)) all_ += line;
    const int status = pclose(driver_);
    driver_ = nullptr;
    return status;
  }

 private:
  FILE* driver_ = nullptr;
  std::string all_;
  std::string heard_;
};

}  // namespace phones
