/*
 * Edits the kind, tunnel and addresses of two Ethernet interfaces in one dialog. The constructor
 * copies the settings into the static eth buffers, which the edit fields of dlg point to, so
 * typing changes those buffers and not the configuration. Apply first checks the texts of both
 * interfaces and then writes both back; Cancel leaves bx_options as it was. The two interfaces
 * have identical runs of objects, which obj() turns into table positions.
 */
#include "gui-sdl/dlgnetwork.h"

#include <cstring>
#include <strings.h>

#include "core/cmdline.h"
#include "core/parameters.h"
#include "gui-sdl/dlgalert.h"

namespace {

// The texts of one interface; a configured tunnel longer than its 5-cell field is shown past it.
struct EthTexts {
    char tunnel[16], host_ip[16], atari_ip[16], netmask[16], mac[18];
};
// Shared by every instance of the dialog, since the table holds these addresses; the constructor
// therefore fills them anew on each opening.
EthTexts eth[2];

// Objects of interface n at first + 13 * n.
enum {
    // The order is that of the objects in dlg, and ROW_OBJECTS, being last, counts them: 13. An
    // object added to one interface must be added to both and named here.
    LABEL,
    TUNNEL,
    NONE,
    PTP,
    BRIDGE,
    HOST_IP_LABEL,
    HOST_IP,
    ATARI_IP_LABEL,
    ATARI_IP,
    NETMASK_LABEL,
    NETMASK,
    MAC_LABEL,
    MAC,
    ROW_OBJECTS
};
// Apply follows the second run directly: 1 + 2 * 13 = 27.
constexpr int FIRST = 1, APPLY = 27, CANCEL = 28;

constexpr unsigned RADIO = OF_RADIO | OF_SELECTABLE;

// clang-format off
SGOBJ dlg[] = {
    {OBJ_BOX, OF_BACKGROUND, 0, 0, 0, 44, 25, nullptr},
    {OBJ_TEXT, 0, 0, 1, 2, 5, 1, "ETH0:"},
    {OBJ_EDITFIELD, 0, 0, 7, 2, 5, 1, eth[0].tunnel},
    {OBJ_CHECKBOX, RADIO, 0, 14, 2, 6, 1, "None"},
    {OBJ_CHECKBOX, RADIO, 0, 23, 2, 7, 1, "P-t-p"},
    {OBJ_CHECKBOX, RADIO, 0, 33, 2, 8, 1, "Bridge"},
    {OBJ_TEXT, 0, 0, 4, 4, 8, 1, "Host IP:"},
    {OBJ_EDITFIELD, 0, 0, 14, 4, 15, 1, eth[0].host_ip},
    {OBJ_TEXT, 0, 0, 4, 6, 9, 1, "Atari IP:"},
    {OBJ_EDITFIELD, 0, 0, 14, 6, 15, 1, eth[0].atari_ip},
    {OBJ_TEXT, 0, 0, 4, 8, 8, 1, "Netmask:"},
    {OBJ_EDITFIELD, 0, 0, 14, 8, 15, 1, eth[0].netmask},
    {OBJ_TEXT, 0, 0, 4, 10, 9, 1, "MAC addr:"},
    {OBJ_EDITFIELD, 0, 0, 14, 10, 17, 1, eth[0].mac},
    {OBJ_TEXT, 0, 0, 1, 12, 7, 1, "ETH1:"},
    {OBJ_EDITFIELD, 0, 0, 7, 12, 5, 1, eth[1].tunnel},
    {OBJ_CHECKBOX, RADIO, 0, 14, 12, 6, 1, "None"},
    {OBJ_CHECKBOX, RADIO, 0, 23, 12, 8, 1, "P-t-p"},
    {OBJ_CHECKBOX, RADIO, 0, 33, 12, 8, 1, "Bridge"},
    {OBJ_TEXT, 0, 0, 4, 14, 8, 1, "Host IP:"},
    {OBJ_EDITFIELD, 0, 0, 14, 14, 15, 1, eth[1].host_ip},
    {OBJ_TEXT, 0, 0, 4, 16, 9, 1, "Atari IP:"},
    {OBJ_EDITFIELD, 0, 0, 14, 16, 15, 1, eth[1].atari_ip},
    {OBJ_TEXT, 0, 0, 4, 18, 8, 1, "Netmask:"},
    {OBJ_EDITFIELD, 0, 0, 14, 18, 15, 1, eth[1].netmask},
    {OBJ_TEXT, 0, 0, 4, 20, 9, 1, "MAC addr:"},
    {OBJ_EDITFIELD, 0, 0, 14, 20, 17, 1, eth[1].mac},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT | OF_DEFAULT, 0, 8, 23, 8, 1, "Apply"},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT, 0, 28, 23, 8, 1, "Cancel"},
    {-1, 0, 0, 0, 0, 0, 0, nullptr},
};
// clang-format on

int obj(int n, int which) {
    // For example, the MAC field of the second interface is 1 + 13 * 1 + 12 = 26.
    return FIRST + ROW_OBJECTS * n + which;
}

} // namespace

DlgNetwork::DlgNetwork(SGOBJ *objects) : Dialog(objects) {
    for (int n = 0; n < 2; n++) {
        const bx_ethernet_options_t &e = bx_options.ethernet[n];
        // The interface is not configured when its Type is empty or "none"; the packet filter takes any
        // Type holding "bridge" (with words such as "nofilter" beside it).
        const bool none = !e.type[0] || strcmp(e.type, "none") == 0;
        // "none" is tested first, then "bridge"; whatever else the Type holds counts as
        // point-to-point.
        selectRadio(obj(n, NONE), obj(n, BRIDGE),
                    none                           ? obj(n, NONE)
                    : strcasestr(e.type, "bridge") ? obj(n, BRIDGE)
                                                   : obj(n, PTP));
        safe_strncpy(eth[n].tunnel, e.tunnel, sizeof(eth[n].tunnel));
        safe_strncpy(eth[n].host_ip, e.host_ip, sizeof(eth[n].host_ip));
        safe_strncpy(eth[n].atari_ip, e.atari_ip, sizeof(eth[n].atari_ip));
        safe_strncpy(eth[n].netmask, e.netmask, sizeof(eth[n].netmask));
        safe_strncpy(eth[n].mac, e.mac, sizeof(eth[n].mac));
    }
    // Comes after the copying, so that the edit fields already hold their texts.
    placeCursor();
}

int DlgNetwork::processDialog() {
    if (exitObject == CANCEL) return 1;
    if (exitObject != APPLY) return 0;
    // A refused text leaves the dialog open, so Apply must not stay behind as the pending click.
    exitObject = -1;
    // A text the configuration file cannot hold is refused before anything is written.
    for (const EthTexts &t : eth)
        for (const char *text : {t.tunnel, t.host_ip, t.atari_ip, t.netmask, t.mac})
            if (SDLGui_AlertUnstorable(text)) return 0;
    for (int n = 0; n < 2; n++) {
        bx_ethernet_options_t &e = bx_options.ethernet[n];
        // None is stored as an empty Type. With Bridge selected, a Type that already contains
        // "bridge" is left alone, so "bridge nofilter" keeps its extra word; point-to-point always
        // replaces the Type.
        if (selected(obj(n, NONE)))
            e.type[0] = '\0';
        else if (!selected(obj(n, BRIDGE)))
            safe_strncpy(e.type, "p-t-p", sizeof(e.type));
        else if (!strstr(e.type, "bridge"))
            safe_strncpy(e.type, "bridge", sizeof(e.type));
        // The texts are written whatever the kind, so an interface set to None keeps its addresses
        // for when it is turned on again.
        safe_strncpy(e.tunnel, eth[n].tunnel, sizeof(e.tunnel));
        safe_strncpy(e.host_ip, eth[n].host_ip, sizeof(e.host_ip));
        safe_strncpy(e.atari_ip, eth[n].atari_ip, sizeof(e.atari_ip));
        safe_strncpy(e.netmask, eth[n].netmask, sizeof(e.netmask));
        safe_strncpy(e.mac, eth[n].mac, sizeof(e.mac));
    }
    return 1;
}

DlgNetwork *DlgNetworkOpen() {
    return new DlgNetwork(dlg);
}
