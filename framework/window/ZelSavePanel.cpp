#include "framework/window/ZelSavePanel.h"

#include <strings.h>

#include <atomic>
#include <cstdlib>

#include "floor/ZelModule.h"
#include "framework/app/ZelApp.h"
#include "framework/window/ZelGtkLibrary.h"

ZEL_MODULE(ZelSavePanel, "{\"title\":\"ZelSavePanel\",\"description\":\"Modal save panels and alerts (GTK 3).\"}")

namespace {

/// GTK, loaded when the first panel is asked for (none is shown without it).
const ZelGtkLibrary &gtk()
{
    return *ZelGtkLibrary_get();
}

/// GTK's checked cast and type test, with the types of the loaded library.
template <class T>
T *as(gpointer instance, GType type)
{
    return G_TYPE_CHECK_INSTANCE_CAST(instance, type, T);
}

bool isA(gpointer instance, GType type)
{
    return G_TYPE_CHECK_INSTANCE_TYPE(instance, type);
}

enum class Start
{
    notTried,
    started,
    failed,
};
Start start = Start::notTried;  // main thread

// The X error handler is one for the whole process. GTK puts its own in place, which ignores
// errors on displays it did not open: errors on GTK's display go to GTK's handler, the others to
// the one that was in place before (the window system's, which logs them).
XErrorHandler applicationXErrorHandler = nullptr;
XErrorHandler gtkXErrorHandler = nullptr;
Display *gtkDisplay = nullptr;

int routeXError(Display *display, XErrorEvent *event)
{
    if (display == gtkDisplay && gtkXErrorHandler)
        return gtkXErrorHandler(display, event);
    return applicationXErrorHandler ? applicationXErrorHandler(display, event) : 0;
}

bool startGtk()
{
    const char *name = getenv("DISPLAY");
    if (!name || !*name)
    {
        ZelLogHere("Panels can't be shown: there is no X display (DISPLAY is not set).");
        return false;
    }
    if (!ZelGtkLibrary_get())
        return false;
    // The application's locale stays as it is (numbers are read and written in the C locale).
    gtk().gtk_disable_setlocale();
    // The windows are X11 windows: the panels go on the same display.
    gtk().gdk_set_allowed_backends("x11");
    applicationXErrorHandler = XSetErrorHandler(nullptr);
    XSetErrorHandler(applicationXErrorHandler);
    if (!gtk().gtk_init_check(nullptr, nullptr))
    {
        XSetErrorHandler(applicationXErrorHandler);
        ZelLogHere("Panels can't be shown: GTK couldn't open the display %s.", name);
        return false;
    }
    GdkDisplay *display = gtk().gdk_display_get_default();
    const bool x11 = display && isA(display, gtk().gdk_x11_display_get_type());
    gtkDisplay = x11 ? gtk().gdk_x11_display_get_xdisplay(display) : nullptr;
    XErrorHandler installed = XSetErrorHandler(routeXError);
    gtkXErrorHandler = installed != applicationXErrorHandler ? installed : nullptr;
    return true;
}

/// Lets GTK finish what closing a window asked for (unmapping it), so that the window is gone
/// from the screen before the caller goes on.
void settle()
{
    while (gtk().gtk_events_pending())
        gtk().gtk_main_iteration_do(FALSE);
}

/// The first label in the widget tree that is the mnemonic label of a text entry.
GtkLabel *findEntryLabel(GtkWidget *widget)
{
    if (isA(widget, gtk().gtk_label_get_type()))
    {
        GtkWidget *target = gtk().gtk_label_get_mnemonic_widget(as<GtkLabel>(widget, gtk().gtk_label_get_type()));
        if (target && isA(target, gtk().gtk_entry_get_type()))
            return as<GtkLabel>(widget, gtk().gtk_label_get_type());
    }
    if (!isA(widget, gtk().gtk_container_get_type()))
        return nullptr;
    GtkLabel *found = nullptr;
    GList *children = gtk().gtk_container_get_children(as<GtkContainer>(widget, gtk().gtk_container_get_type()));
    for (GList *child = children; child && !found; child = child->next)
        found = findEntryLabel(as<GtkWidget>(child->data, gtk().gtk_widget_get_type()));
    g_list_free(children);
    return found;
}

struct Relabel
{
    std::string title, label;
    guint source = 0;
};

/// GtkFileChooserNative has no setting for the name field's label: where GTK shows its own
/// dialog (no portal), the label of the dialog that has the panel's title is changed once the
/// dialog exists.
gboolean relabelNameField(gpointer data)
{
    auto *relabel = static_cast<Relabel *>(data);
    relabel->source = 0;
    GList *windows = gtk().gtk_window_list_toplevels();
    for (GList *item = windows; item; item = item->next)
    {
        GtkWindow *window = as<GtkWindow>(item->data, gtk().gtk_window_get_type());
        const char *title = gtk().gtk_window_get_title(window);
        if (!isA(window, gtk().gtk_file_chooser_dialog_get_type()) || !title || relabel->title != title)
            continue;
        if (GtkLabel *label = findEntryLabel(as<GtkWidget>(window, gtk().gtk_widget_get_type())))
            gtk().gtk_label_set_text_with_mnemonic(label, relabel->label.c_str());
    }
    g_list_free(windows);
    return G_SOURCE_REMOVE;
}

// A request to end the process that waits for the panels (SIGTERM, SIGINT while termination is
// disabled): the panel or alert up is dismissed as cancelled, and none is shown after it.
std::atomic<bool> givingWay{false};
GtkNativeDialog *runningPanel = nullptr;  // main thread

/// Runs in GTK's loop on the main thread: answers every alert (the panel's own question
/// whether to replace a file included) and closes the save panel, as Cancel does.
gboolean dismissPanels(gpointer)
{
    GList *windows = gtk().gtk_window_list_toplevels();
    for (GList *item = windows; item; item = item->next)
        if (isA(item->data, gtk().gtk_message_dialog_get_type()))
            gtk().gtk_dialog_response(as<GtkDialog>(item->data, gtk().gtk_dialog_get_type()),
                                      GTK_RESPONSE_DELETE_EVENT);
    g_list_free(windows);
    if (runningPanel)
    {
        ZelLogHere("The program was asked to end: the save panel is closed as cancelled.");
        gtk().gtk_native_dialog_hide(runningPanel);
    }
    return G_SOURCE_REMOVE;
}

/// A termination request that is held (signal watcher's thread): GTK's loop, which runs only
/// while a panel is up, dismisses it.
void onHeldTermination()
{
    if (!givingWay.exchange(true))
        g_idle_add(dismissPanels, nullptr);
}

bool hasExtension(const std::string &path, const std::string &extension)
{
    return path.size() > extension.size() + 1 && path[path.size() - extension.size() - 1] == '.' &&
           strcasecmp(path.c_str() + path.size() - extension.size(), extension.c_str()) == 0;
}

}  // namespace

bool ZelSavePanel_isAvailable(void)
{
    if (!ZelApp_isMainThread())
        return false;
    if (start == Start::notTried)
    {
        start = startGtk() ? Start::started : Start::failed;
        if (start == Start::started)
            ZelApp_setHeldTerminationHandler(onHeldTermination);
    }
    return start == Start::started && !givingWay.load();
}

std::optional<std::string> ZelSavePanel_run(const ZelSavePanelOptions &options)
{
    if (!ZelSavePanel_isAvailable())
        return std::nullopt;
    GtkFileChooserNative *panel =
        gtk().gtk_file_chooser_native_new(options.title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SAVE,
                                          options.prompt.empty() ? nullptr : options.prompt.c_str(), nullptr);
    GtkFileChooser *chooser = as<GtkFileChooser>(panel, gtk().gtk_file_chooser_get_type());
    gtk().gtk_native_dialog_set_modal(as<GtkNativeDialog>(panel, gtk().gtk_native_dialog_get_type()), TRUE);
    gtk().gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!options.allowedFileType.empty())
    {
        GtkFileFilter *filter = gtk().gtk_file_filter_new();
        std::string pattern = "*." + options.allowedFileType;
        gtk().gtk_file_filter_set_name(filter, pattern.c_str());
        gtk().gtk_file_filter_add_pattern(filter, pattern.c_str());
        gtk().gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the filter
    }
    if (!options.folder.empty())
        gtk().gtk_file_chooser_set_current_folder(chooser, options.folder.c_str());
    std::string proposed = options.proposedName;
    if (!options.allowedFileType.empty() && !proposed.empty() && !hasExtension(proposed, options.allowedFileType))
        proposed += "." + options.allowedFileType;
    gtk().gtk_file_chooser_set_current_name(chooser, proposed.c_str());

    Relabel relabel{options.title, options.nameFieldLabel};
    if (!options.nameFieldLabel.empty())
        relabel.source = g_idle_add(relabelNameField, &relabel);

    runningPanel = as<GtkNativeDialog>(panel, gtk().gtk_native_dialog_get_type());
    gint response = givingWay.load() ? GTK_RESPONSE_CANCEL : gtk().gtk_native_dialog_run(runningPanel);
    runningPanel = nullptr;
    std::optional<std::string> chosen;
    if (response == GTK_RESPONSE_ACCEPT)
        if (char *path = gtk().gtk_file_chooser_get_filename(chooser))
        {
            chosen = path;
            g_free(path);
        }
    if (relabel.source)
        g_source_remove(relabel.source);  // it has not run
    g_object_unref(panel);
    settle();
    if (chosen && !options.allowedFileType.empty() && !hasExtension(*chosen, options.allowedFileType))
        *chosen += "." + options.allowedFileType;
    return chosen;
}

void ZelSavePanel_runAlert(const char *title, const char *message, const char *details)
{
    if (!ZelSavePanel_isAvailable())
        return;
    GtkWidget *alert = gtk().gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK,
                                                    "%s", message ? message : "");
    if (details && *details)
        gtk().gtk_message_dialog_format_secondary_text(
            as<GtkMessageDialog>(alert, gtk().gtk_message_dialog_get_type()), "%s", details);
    if (title)
        gtk().gtk_window_set_title(as<GtkWindow>(alert, gtk().gtk_window_get_type()), title);
    gtk().gtk_dialog_run(as<GtkDialog>(alert, gtk().gtk_dialog_get_type()));
    gtk().gtk_widget_destroy(alert);
    settle();
}
