#include "framework/window/ZelSavePanel.h"

#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <strings.h>

#include <cstdlib>

#include "framework/ZelModule.h"
#include "framework/app/ZelApp.h"

ZEL_MODULE(ZelSavePanel, "{\"title\":\"ZelSavePanel\",\"description\":\"Modal save panels and alerts (GTK 3).\"}")

namespace {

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
    // The application's locale stays as it is (numbers are read and written in the C locale).
    gtk_disable_setlocale();
    // The windows are X11 windows: the panels go on the same display.
    gdk_set_allowed_backends("x11");
    applicationXErrorHandler = XSetErrorHandler(nullptr);
    XSetErrorHandler(applicationXErrorHandler);
    if (!gtk_init_check(nullptr, nullptr))
    {
        XSetErrorHandler(applicationXErrorHandler);
        ZelLogHere("Panels can't be shown: GTK couldn't open the display %s.", name);
        return false;
    }
    GdkDisplay *display = gdk_display_get_default();
    gtkDisplay = display && GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_xdisplay(display) : nullptr;
    XErrorHandler installed = XSetErrorHandler(routeXError);
    gtkXErrorHandler = installed != applicationXErrorHandler ? installed : nullptr;
    return true;
}

/// Lets GTK finish what closing a window asked for (unmapping it), so that the window is gone
/// from the screen before the caller goes on.
void settle()
{
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

/// The first label in the widget tree that is the mnemonic label of a text entry.
GtkLabel *findEntryLabel(GtkWidget *widget)
{
    if (GTK_IS_LABEL(widget))
    {
        GtkWidget *target = gtk_label_get_mnemonic_widget(GTK_LABEL(widget));
        if (target && GTK_IS_ENTRY(target))
            return GTK_LABEL(widget);
    }
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GtkLabel *found = nullptr;
    GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList *child = children; child && !found; child = child->next)
        found = findEntryLabel(GTK_WIDGET(child->data));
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
    GList *windows = gtk_window_list_toplevels();
    for (GList *item = windows; item; item = item->next)
    {
        GtkWindow *window = GTK_WINDOW(item->data);
        const char *title = gtk_window_get_title(window);
        if (!GTK_IS_FILE_CHOOSER_DIALOG(window) || !title || relabel->title != title)
            continue;
        if (GtkLabel *label = findEntryLabel(GTK_WIDGET(window)))
            gtk_label_set_text_with_mnemonic(label, relabel->label.c_str());
    }
    g_list_free(windows);
    return G_SOURCE_REMOVE;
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
        start = startGtk() ? Start::started : Start::failed;
    return start == Start::started;
}

std::optional<std::string> ZelSavePanel_run(const ZelSavePanelOptions &options)
{
    if (!ZelSavePanel_isAvailable())
        return std::nullopt;
    GtkFileChooserNative *panel = gtk_file_chooser_native_new(options.title.c_str(), nullptr,
                                                              GTK_FILE_CHOOSER_ACTION_SAVE,
                                                              options.prompt.empty() ? nullptr : options.prompt.c_str(),
                                                              nullptr);
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(panel);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(panel), TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!options.allowedFileType.empty())
    {
        GtkFileFilter *filter = gtk_file_filter_new();
        std::string pattern = "*." + options.allowedFileType;
        gtk_file_filter_set_name(filter, pattern.c_str());
        gtk_file_filter_add_pattern(filter, pattern.c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the filter
    }
    if (!options.folder.empty())
        gtk_file_chooser_set_current_folder(chooser, options.folder.c_str());
    std::string proposed = options.proposedName;
    if (!options.allowedFileType.empty() && !proposed.empty() && !hasExtension(proposed, options.allowedFileType))
        proposed += "." + options.allowedFileType;
    gtk_file_chooser_set_current_name(chooser, proposed.c_str());

    Relabel relabel{options.title, options.nameFieldLabel};
    if (!options.nameFieldLabel.empty())
        relabel.source = g_idle_add(relabelNameField, &relabel);

    gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(panel));
    std::optional<std::string> chosen;
    if (response == GTK_RESPONSE_ACCEPT)
        if (char *path = gtk_file_chooser_get_filename(chooser))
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
    GtkWidget *alert = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s",
                                              message ? message : "");
    if (details && *details)
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(alert), "%s", details);
    if (title)
        gtk_window_set_title(GTK_WINDOW(alert), title);
    gtk_dialog_run(GTK_DIALOG(alert));
    gtk_widget_destroy(alert);
    settle();
}
