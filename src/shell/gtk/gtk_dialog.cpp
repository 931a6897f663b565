// The file dialogs, open and save. GtkFileChooserNative uses the desktop portal where there is one, so
// the user sees the system's own dialog.
#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtk_backend.hpp"
#include "support/text.hpp"
#include "support/translate.hpp"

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

// Makes the dialog, owned by its pending request until the user answers.
GtkFileChooser* new_chooser(Shell& shell, GtkFileChooserAction action, const std::string& title,
                            const std::vector<FileFilter>& filters, std::shared_ptr<OnceReply> reply,
                            bool multiple) {
  GtkWindow* parent = shell.window != nullptr ? GTK_WINDOW(shell.window) : nullptr;
  auto pending =
      std::make_unique<PendingDialog>(PendingDialog{GRef<GtkFileChooserNative>(gtk_file_chooser_native_new(
                                                        title.c_str(), parent, action, nullptr, nullptr)),
                                                    std::move(reply), multiple});
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->dialog.get());
  gtk_file_chooser_set_local_only(chooser, TRUE);
  for (const FileFilter& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& pattern : filter.patterns)
      gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
  GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(pending->dialog.get());
  gtk_native_dialog_set_modal(dialog, TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending.release());
  return chooser;
}

bool is_folder(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR); }

}  // namespace

void show_open_dialog(Shell& shell, const OpenDialogOptions& options, std::shared_ptr<OnceReply> reply) {
  GtkFileChooser* chooser = options.folder
                                ? new_chooser(shell, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                              _("Choose Folder"), {}, std::move(reply), options.multiple)
                                : new_chooser(shell, GTK_FILE_CHOOSER_ACTION_OPEN, _("Open File"),
                                              options.filters, std::move(reply), options.multiple);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  // A folder that is gone by now (the drive was pulled) leaves the dialog at its own start.
  if (!options.start_folder.empty() && is_folder(options.start_folder)) {
    gtk_file_chooser_set_current_folder(chooser, options.start_folder.c_str());
  }
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void show_save_dialog(Shell& shell, const SaveDialogOptions& options, std::shared_ptr<OnceReply> reply) {
  GtkFileChooser* chooser = new_chooser(shell, GTK_FILE_CHOOSER_ACTION_SAVE,
                                        options.title.empty() ? std::string(_("Save File")) : options.title,
                                        options.filters, std::move(reply), false);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  std::string folder = options.start_folder;
  std::string name = options.file_name;
  // "/home/ana/Exports" may name a folder rather than a file to be made there.
  if (!folder.empty() && !name.empty() && is_folder(folder + "/" + name)) {
    folder = (folder == "/" ? folder : folder + "/") + name;
    name.clear();
  }
  if (!folder.empty() && is_folder(folder)) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  if (!name.empty()) gtk_file_chooser_set_current_name(chooser, name.c_str());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace veltrana::shell::detail
