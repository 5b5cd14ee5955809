// The alert dialog: a text of any length wrapped into lines of at most 74 characters, with "OK" (a
// message) or "OK" and "Cancel" (a query).
#pragma once

#include <cstddef>

#include "gui-sdl/dialog.h"

enum { ALERT_OK = 0, ALERT_OKCANCEL = 1 };

class DlgAlert : public Dialog {
  public:
    DlgAlert(SGOBJ *objects, const char *text, int type);
    ~DlgAlert() override;
    // True when the dialog was closed by "OK" (or Return).
    bool pressedOk() const;

    static constexpr int WRAP_WIDTH = 74;
    static constexpr int MAX_LINES = 20;
    // Wraps text (of length len) in place into lines of at most WRAP_WIDTH characters, each ended by a
    // NUL written over the separator or the character at a forced break; the first max line starts go to
    // lines. Returns the number of lines, of which only the first max are stored.
    static int wrapText(char *text, size_t len, char **lines, int max);

  private:
    char *copy;
    int okIndex = -1;
};

DlgAlert *DlgAlertOpen(const char *text, int type);

// For a value the configuration file cannot hold (config_value_storable): opens the message that says so
// as a child of the current dialog and returns it; null, opening nothing, for a value that can be stored.
DlgAlert *SDLGui_AlertUnstorable(const char *value);
