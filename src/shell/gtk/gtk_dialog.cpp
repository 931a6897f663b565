// The file-open dialog. GtkFileChooserNative uses the desktop portal where there is one, so the user
// sees the system's own dialog.
#include <string>
#include <utility>

#include "gtk_backend.hpp"
#include "support/text.hpp"

namespace veltrana::shell::detail {
namespace {

struct PendingDialog {
  GRef<GtkFileChooserNative> dialog;
  std::shared_ptr<OnceReply> reply;
  bool multiple;
};

// File names are bytes on this host; the page gets them as UTF-8 text.
std::string path_text(const char* filename) { return utf8_lossy(filename); }

void on_response(GtkNativeDialog*, gint response, gpointer data) {
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->dialog.get());
  nlohmann::ordered_json chosen = nullptr;
  if (response == GTK_RESPONSE_ACCEPT && pending->multiple) {
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    chosen = nlohmann::ordered_json::array();
    for (GSList* name = names; name != nullptr; name = name->next) {
      chosen.push_back(path_text(static_cast<const char*>(name->data)));
    }
    g_slist_free_full(names, g_free);
  } else if (response == GTK_RESPONSE_ACCEPT) {
    g_autofree char* name = gtk_file_chooser_get_filename(chooser);
    if (name != nullptr) chosen = path_text(name);
  }
  pending->reply->send(CommandReply{true, std::move(chosen)});
  // The signal emission holds its own reference, so the dialog may be released here.
}

}  // namespace

void show_open_dialog(Shell& shell, const OpenDialogOptions& options, std::shared_ptr<OnceReply> reply) {
  GtkWindow* parent = shell.window != nullptr ? GTK_WINDOW(shell.window) : nullptr;
  auto pending = std::make_unique<PendingDialog>(
      PendingDialog{GRef<GtkFileChooserNative>(gtk_file_chooser_native_new(
                        "Open File", parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr)),
                    std::move(reply), options.multiple});
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->dialog.get());
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  for (const FileFilter& filter : options.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& pattern : filter.patterns)
      gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
  // A folder that is gone by now (the drive was pulled) leaves the dialog at its own start.
  if (!options.start_folder.empty() && g_file_test(options.start_folder.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, options.start_folder.c_str());
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(pending->dialog.get()), TRUE);
  GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(pending->dialog.get());
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending.release());
  gtk_native_dialog_show(dialog);
}

}  // namespace veltrana::shell::detail
