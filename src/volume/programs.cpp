#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>

#include "internal.hpp"
#include "support/system_error_text.hpp"
#include "support/text.hpp"
#include "volume/volume_service.hpp"

extern char** environ;

namespace veltrana::volume {
namespace {

ProgramArgument literal(std::string text) { return {ProgramArgument::Kind::literal, std::move(text)}; }
ProgramArgument path_argument() { return {ProgramArgument::Kind::path, {}}; }
ProgramArgument file_uri_array_argument() { return {ProgramArgument::Kind::file_uri_array, {}}; }

// A program reads an argument that begins with "-" as an option; "./-name" is the same file and is not.
std::string dash_safe(const std::string& path) { return path.starts_with('-') ? "./" + path : path; }

bool is_uri_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

// file:// URI of the absolute path, every byte other than unreserved ones and "/" percent-encoded.
std::string file_uri(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  const std::string& bytes = error ? path : absolute.native();
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_uri_unreserved(byte)) {
      uri += c;
    } else {
      uri += '%';
      uri += hex[byte >> 4];
      uri += hex[byte & 0x0F];
    }
  }
  return uri;
}

std::vector<std::string> expand(const ProgramCall& call, const std::string& path) {
  std::vector<std::string> argv;
  argv.reserve(call.size());
  for (const auto& argument : call) {
    switch (argument.kind) {
      case ProgramArgument::Kind::literal:
        argv.push_back(argument.text);
        break;
      case ProgramArgument::Kind::path:
        argv.push_back(dash_safe(path));
        break;
      case ProgramArgument::Kind::file_uri_array:
        // Percent-encoding leaves no quote or backslash that could end the GVariant string early.
        argv.push_back("['" + file_uri(path) + "']");
        break;
    }
  }
  return argv;
}

Status run_sequence(const std::vector<ProgramCall>& calls, const std::string& path,
                    std::string_view failure_message) {
  for (const auto& call : calls) {
    if (call.empty()) continue;
    auto status = detail::run_program(expand(call, path));
    if (!status) return status.failure();
    if (status.value() == 0) return done;
  }
  return fail(std::string(failure_message));
}

}  // namespace

namespace detail {

Expected<int> run_program(const std::vector<std::string>& argv) {
  if (argv.empty()) return fail(system_error_text(ENOENT));
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (error != 0) return fail(system_error_text(error));
  int status = 0;
  while (::waitpid(pid, &status, 0) != pid) {
    if (errno != EINTR) return fail(last_system_error_text());
  }
  return status;
}

}  // namespace detail

ProgramTable macos_programs() {
  return ProgramTable{
      .eject = {{literal("diskutil"), literal("eject"), path_argument()}},
      .reveal = {{literal("open"), literal("-R"), path_argument()}, {literal("open"), path_argument()}},
  };
}

ProgramTable linux_programs() {
  return ProgramTable{
      .eject = {{literal("gio"), literal("mount"), literal("--eject"), path_argument()}},
      .reveal =
          {
              {literal("gdbus"), literal("call"), literal("--session"), literal("--dest"),
               literal("org.freedesktop.FileManager1"), literal("--object-path"),
               literal("/org/freedesktop/FileManager1"), literal("--method"),
               literal("org.freedesktop.FileManager1.ShowItems"),
               // The command waits for the answer on the main thread; a file manager that hangs must
               // not freeze the window for D-Bus's default 25 s.
               literal("--timeout"), literal("5"), file_uri_array_argument(),
               // GVariant text of the empty startup id.
               literal("''")},
              {literal("xdg-open"), path_argument()},
          },
  };
}

Status eject_device_volume(std::string_view device_id, const VolumeHost& host) {
  const auto label = detail::label_for_device(device_id);
  if (!label) return detail::unsupported_device(device_id);
  auto located = detail::locate_single_volume(device_id, host);
  if (!located) return located.failure();
  if (!located.value()) return fail(std::string(*label) + " is not currently mounted.");
  return run_sequence(host.programs.eject, detail::path_text(*located.value()),
                      "Could not eject automatically. In Finder, eject the volume manually.");
}

Status reveal_path(std::string_view path, const VolumeHost& host) {
  if (contains_nul(path)) return fail("The path contains a NUL character, which no file name can hold.");
  return run_sequence(host.programs.reveal, std::string(path), "Could not reveal path in Finder.");
}

Status eject_device_volume(std::string_view device_id) { return eject_device_volume(device_id, this_host()); }

Status reveal_path(std::string_view path) { return reveal_path(path, this_host()); }

}  // namespace veltrana::volume
