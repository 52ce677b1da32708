#pragma once
// Modal panels on the main thread: a save panel that asks where a file goes, and an alert.
//
// They are GTK 3's: the file chooser is GtkFileChooserNative (the desktop's portal where one
// runs, GTK's own dialog otherwise), the alert a GtkMessageDialog. GTK starts lazily, on the
// X display the windows use ($DISPLAY), the first time a panel is asked for. A panel runs a
// GTK main loop of its own until it is answered: meanwhile the application's windows are not
// serviced and blocks sent to the main queue wait, so callers hold no lock that other threads
// need while one runs.
//
//     if (ZelSavePanel_isAvailable())
//         if (std::optional<std::string> path = ZelSavePanel_run(options))
//             ...
#include <optional>
#include <string>

struct ZelSavePanelOptions
{
    std::string title;            ///< the panel's window title
    std::string nameFieldLabel;   ///< the label beside the name field ("" keeps GTK's own)
    std::string prompt;           ///< the confirming button's text
    std::string allowedFileType;  ///< an extension without the dot ("" for any file)
    std::string proposedName;     ///< the name the field starts with
    std::string folder;           ///< the folder the panel starts in ("" for GTK's choice)
};

/// Whether panels can be shown: GTK starts on the display (tried once). Main thread.
bool ZelSavePanel_isAvailable(void);

/// Runs the save panel modally and answers the chosen path, which ends in "." and the allowed
/// file type (added when the name typed lacks it); nothing when the panel was cancelled or
/// cannot be shown. Main thread.
std::optional<std::string> ZelSavePanel_run(const ZelSavePanelOptions &options);

/// Shows a modal alert with one button, "OK": `message` in bold, `details` (may be NULL or "")
/// under it; the window is titled `title`. Returns once it is dismissed; does nothing when
/// panels cannot be shown. Main thread.
void ZelSavePanel_runAlert(const char *title, const char *message, const char *details);
