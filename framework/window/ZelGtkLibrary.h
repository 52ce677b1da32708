/*
 * Declares a table of GTK 3 and GDK function pointers that are looked up at run time instead of
 * linked, so only starts that show a save panel pay for loading GTK. One list of function names
 * produces both the table's members and the lookups that fill it, so the two always match.
 * ZelGtkLibrary_get returns the filled table, or NULL when a library or any listed function is
 * missing. Callers must check for NULL, then call GTK only through the table's members. The GTK
 * headers supply the functions' declarations and types.
 */
#pragma once
// GTK's functions as the save panels call them, loaded when the first panel is shown rather than
// with the program: loading GTK and the libraries it links would be paid by every start of the
// application, which shows a panel only when a recording is saved. GLib and GObject, which the
// text libraries load anyway, are linked.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "platform/files/ZelSharedLibraries.h"

// Each entry names one exported function, and the macro passed as F decides what an entry becomes.
// The struct below expands the list into one member per function. ZelGtkLibrary_get expands it
// right after `return true`, so every lookup continues that one expression and the lambda gives a
// single result for all of them. To call another function, add its exact exported name here. Names
// must be unique, because each one becomes a member name. The list is kept in alphabetical order.
#define ZEL_GTK_FUNCTIONS(F)                                                                                     \
    F(gdk_display_get_default)                                                                                   \
    F(gdk_set_allowed_backends)                                                                                  \
    F(gdk_x11_display_get_type)                                                                                  \
    F(gdk_x11_display_get_xdisplay)                                                                              \
    F(gtk_container_get_children)                                                                                \
    F(gtk_container_get_type)                                                                                    \
    F(gtk_dialog_get_type)                                                                                       \
    F(gtk_dialog_response)                                                                                       \
    F(gtk_dialog_run)                                                                                            \
    F(gtk_disable_setlocale)                                                                                     \
    F(gtk_entry_get_type)                                                                                        \
    F(gtk_events_pending)                                                                                        \
    F(gtk_file_chooser_add_filter)                                                                               \
    F(gtk_file_chooser_dialog_get_type)                                                                          \
    F(gtk_file_chooser_get_filename)                                                                             \
    F(gtk_file_chooser_get_type)                                                                                 \
    F(gtk_file_chooser_native_new)                                                                               \
    F(gtk_file_chooser_set_current_folder)                                                                       \
    F(gtk_file_chooser_set_current_name)                                                                         \
    F(gtk_file_chooser_set_do_overwrite_confirmation)                                                            \
    F(gtk_file_filter_add_pattern)                                                                               \
    F(gtk_file_filter_new)                                                                                       \
    F(gtk_file_filter_set_name)                                                                                  \
    F(gtk_init_check)                                                                                            \
    F(gtk_label_get_mnemonic_widget)                                                                             \
    F(gtk_label_get_type)                                                                                        \
    F(gtk_label_set_text_with_mnemonic)                                                                          \
    F(gtk_main_iteration_do)                                                                                     \
    F(gtk_message_dialog_format_secondary_text)                                                                  \
    F(gtk_message_dialog_get_type)                                                                               \
    F(gtk_message_dialog_new)                                                                                    \
    F(gtk_native_dialog_get_type)                                                                                \
    F(gtk_native_dialog_hide)                                                                                    \
    F(gtk_native_dialog_run)                                                                                     \
    F(gtk_native_dialog_set_modal)                                                                               \
    F(gtk_widget_destroy)                                                                                        \
    F(gtk_widget_get_type)                                                                                       \
    F(gtk_window_get_title)                                                                                      \
    F(gtk_window_get_type)                                                                                       \
    F(gtk_window_list_toplevels)                                                                                 \
    F(gtk_window_set_title)

// A plain struct with one pointer per listed function, each named after its function.
// ZelGtkLibrary_get fills it and hands it out as const, so callers only read it.
struct ZelGtkLibrary
{
    ZEL_GTK_FUNCTIONS(ZEL_SHARED_LIBRARY_POINTER)
};

/// The functions, loaded at the first call and kept; NULL, and the reason logged, when GTK 3 or
/// one of its functions cannot be found.
const ZelGtkLibrary *ZelGtkLibrary_get(void);
