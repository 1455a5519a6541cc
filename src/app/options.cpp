#include "app/options.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <system_error>

namespace fd::app {

CommandLine::CommandLine(std::string program, const std::string& description)
    : program_(std::move(program)), invokedAs_(program_), app_(description, program_) {
  app_.set_version_flag("--version", program_ + " " + FD_VERSION, "Print the version and exit");
  // Anything not an option is kept, so that it can be named the way every other bad
  // argument is.
  app_.allow_extras();
}

std::optional<int> CommandLine::Parse(int argc, const char* const* argv) {
  if (argc > 0 && argv[0] != nullptr && argv[0][0] != '\0') invokedAs_ = argv[0];
  // Messages keep the program's own name; the usage line shows the command as typed.
  app_.name(invokedAs_);
  try {
    app_.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app_.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app_.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app_.exit(e);
  } catch (const CLI::ArgumentMismatch& e) {
    // Every option takes one value and may be given once, so a mismatch is a value missing
    // at the end of the line or an option given twice; the message starts with its name.
    const std::string what = e.what();
    const std::string name = what.substr(0, what.find(':'));
    const CLI::Option* option = app_.get_option_no_throw(name);
    if (option == nullptr) return Fail(what);
    return Fail(name + (option->count() > 1 ? " is given more than once" : " needs a value"));
  } catch (const CLI::ParseError& e) {
    return Fail(e.what());
  }
  const std::vector<std::string> extras = app_.remaining();
  if (!extras.empty()) return Fail("unknown argument \"" + extras.front() + "\"");
  return std::nullopt;
}

int CommandLine::Fail(std::string_view message) const {
  std::string line(message);
  std::replace(line.begin(), line.end(), '\n', ' ');
  std::cerr << program_ << ": " << line << "\n";
  return kUsageExitCode;
}

CLI::Option* AddText(CLI::App& app, const std::string& name, std::optional<std::string>& out,
                     const std::string& help) {
  return AddValue<std::optional<std::string>>(
      app, name, out, [](std::string_view text) { return std::string(text); }, help);
}

std::int64_t ReadWhole(std::string_view name, std::string_view text, std::int64_t lo,
                       std::int64_t hi, std::string_view unit) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error == std::errc::invalid_argument || end != text.data() + text.size()) {
    throw UsageError(std::string(name) + ": \"" + std::string(text) +
                     "\" is not a whole number of " + std::string(unit));
  }
  if (error == std::errc::result_out_of_range || value < lo || value > hi) {
    throw UsageError(std::string(name) + ": " + std::string(text) + " is outside " +
                     std::to_string(lo) + ".." + std::to_string(hi));
  }
  return value;
}

}  // namespace fd::app
