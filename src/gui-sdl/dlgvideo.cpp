/*
 * Lets the user edit the video and auto-zoom options through one static object array. The
 * constructor loads bx_options into the radio groups, check boxes and two text fields; the edits
 * stay there until processDialog sees Apply and writes them back, while Cancel leaves bx_options
 * as it was. Object numbers tie the parts together: a button's offset within its group is also its
 * index in the matching value table, so the enum, the tables and videodlg must change together.
 */
#include "gui-sdl/dlgvideo.h"

#include <cstdio>
#include <cstdlib>

#include "core/parameters.h"

namespace {

// Indices into videodlg, counted from the box at 0. Inserting or moving an object there shifts the
// numbers after it, so the explicit values here must follow.
enum {
    FULLSCREEN = 2,
    WINDOW,
    FPS_FIRST = 5, // 50 FPS; then 25, 17, 10, 5 and 1
    FPS_LAST = 10,
    MONITOR_NVRAM = 12,
    MONITOR_VGA,
    MONITOR_TV,
    DEPTH_NVRAM = 16, // then 2, 4, 16, 256 colours and true colour
    DEPTH_LAST = 21,
    AUTOZOOM = 23,
    INTEGER_COEFS,
    FIXED_SIZE,
    SINGLE_BLIT_COMPOSING,
    SINGLE_BLIT_REFRESH,
    SIZE_FIRST = 28, // 640x480, 800x600, 1024x768, 1280x1024
    SIZE_CUSTOM = 32,
    WIDTH = 34,
    HEIGHT = 36,
    APPLY = 37,
    CANCEL,
};

// Refresh divisors in the order of the FPS buttons: 50 / 2 is 25 FPS, 50 / 3 about 17 and 50 / 50
// is 1.
constexpr int REFRESH[] = {1, 2, 3, 5, 10, 50};
// Bits per pixel in the order of the depth buttons. The leading 255 is -1 seen as an unsigned
// byte, the value Apply stores for NVRAM.
constexpr int DEPTHS[] = {255, 1, 2, 4, 8, 16};
constexpr int SIZES[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};

// Room for any int: a configured size beyond four digits is shown whole, past its field.
char video_width[12], video_height[12];

// A radio group is a run of neighbouring OF_RADIO objects, so a heading or plain check box must
// stand between two groups; without one, choosing in the first would clear the second.
constexpr unsigned RADIO = OF_RADIO | OF_SELECTABLE;

SGOBJ videodlg[] = {
    {OBJ_BOX, OF_BACKGROUND, 0, 0, 0, 40, 24, nullptr},
    {OBJ_TEXT, 0, 0, 2, 2, 7, 1, "Velkor:"},
    {OBJ_CHECKBOX, RADIO, 0, 10, 2, 10, 1, "Fullscreen"},
    {OBJ_CHECKBOX, RADIO, 0, 24, 2, 11, 1, "in a Window"},
    {OBJ_TEXT, 0, 0, 2, 4, 6, 1, "VIDEL:"},
    {OBJ_CHECKBOX, RADIO, 0, 2, 5, 6, 1, "50 FPS"},
    {OBJ_CHECKBOX, RADIO, 0, 2, 6, 6, 1, "25 FPS"},
    {OBJ_CHECKBOX, RADIO, 0, 2, 7, 6, 1, "17 FPS"},
    {OBJ_CHECKBOX, RADIO, 0, 2, 8, 6, 1, "10 FPS"},
    {OBJ_CHECKBOX, RADIO, 0, 2, 9, 6, 1, " 5 FPS"},
    {OBJ_CHECKBOX, RADIO, 0, 2, 10, 6, 1, " 1 FPS"},
    {OBJ_TEXT, 0, 0, 13, 4, 8, 1, "Monitor:"},
    {OBJ_CHECKBOX, RADIO, 0, 13, 5, 7, 1, "<NVRAM>"},
    {OBJ_CHECKBOX, RADIO, 0, 13, 6, 3, 1, "VGA"},
    {OBJ_CHECKBOX, RADIO, 0, 13, 7, 2, 1, "TV"},
    {OBJ_TEXT, 0, 0, 25, 4, 12, 1, "Boot Depth:"},
    {OBJ_CHECKBOX, RADIO, 0, 25, 5, 7, 1, "<NVRAM>"},
    {OBJ_CHECKBOX, RADIO, 0, 25, 6, 8, 1, "2 colors"},
    {OBJ_CHECKBOX, RADIO, 0, 25, 7, 8, 1, "4 colors"},
    {OBJ_CHECKBOX, RADIO, 0, 25, 8, 9, 1, "16 colors"},
    {OBJ_CHECKBOX, RADIO, 0, 25, 9, 10, 1, "256 colors"},
    {OBJ_CHECKBOX, RADIO, 0, 25, 10, 9, 1, "TrueColor"},
    {OBJ_TEXT, 0, 0, 2, 13, 17, 1, "Video output:"},
    {OBJ_CHECKBOX, OF_SELECTABLE, 0, 2, 14, 16, 1, "Autozoom enabled"},
    {OBJ_CHECKBOX, OF_SELECTABLE, 0, 2, 15, 16, 1, "Integer coefs"},
    {OBJ_CHECKBOX, OF_SELECTABLE, 0, 2, 16, 16, 1, "Fixed size"},
    {OBJ_CHECKBOX, OF_SELECTABLE, 0, 2, 17, 19, 1, "SingleBlitComposing"},
    {OBJ_CHECKBOX, OF_SELECTABLE, 0, 2, 18, 16, 1, "SingleBlitRefresh"},
    {OBJ_CHECKBOX, RADIO, 0, 23, 14, 9, 1, "640x480"},
    {OBJ_CHECKBOX, RADIO, 0, 23, 15, 9, 1, "800x600"},
    {OBJ_CHECKBOX, RADIO, 0, 23, 16, 10, 1, "1024x768"},
    {OBJ_CHECKBOX, RADIO, 0, 23, 17, 11, 1, "1280x1024"},
    {OBJ_CHECKBOX, RADIO, 0, 23, 18, 10, 1, "Custom"},
    {OBJ_TEXT, 0, 0, 26, 19, 7, 1, "Width: "},
    {OBJ_EDITFIELD, 0, 0, 33, 19, 4, 1, video_width},
    {OBJ_TEXT, 0, 0, 26, 20, 7, 1, "Height:"},
    {OBJ_EDITFIELD, 0, 0, 33, 20, 4, 1, video_height},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT | OF_DEFAULT, 0, 6, 22, 8, 1, "Apply"},
    {OBJ_BUTTON, OF_SELECTABLE | OF_EXIT, 0, 27, 22, 8, 1, "Cancel"},
    {-1, 0, 0, 0, 0, 0, 0, nullptr},
};

// The object of the first entry equal to value, else fallback.
template <size_t N> int index_of(const int (&values)[N], int value, int first, int fallback) {
    // The position in the table becomes an offset from first: a refresh of 5 is at index 3, so
    // FPS_FIRST gives object 8, the 10 FPS button.
    for (size_t i = 0; i < N; i++)
        if (values[i] == value) return first + (int)i;
    return fallback;
}

} // namespace

// Every radio group, check box and text field is set here, because the array is static and still
// holds what an earlier, perhaps cancelled, dialog left in it.
DlgVideo::DlgVideo(SGOBJ *objects) : Dialog(objects) {
    const bx_video_options_t &v = bx_options.video;
    const bx_autozoom_options_t &az = bx_options.autozoom;
    selectRadio(FULLSCREEN, WINDOW, v.fullscreen ? FULLSCREEN : WINDOW);
    // Any value but 2, 3, 5, 10 and 50 shows as 50 FPS.
    selectRadio(FPS_FIRST, FPS_LAST, index_of(REFRESH, v.videl_refresh, FPS_FIRST, FPS_FIRST));
    selectRadio(MONITOR_NVRAM, MONITOR_TV,
                v.videl_monitor == 0   ? MONITOR_VGA
                : v.videl_monitor == 1 ? MONITOR_TV
                                       : MONITOR_NVRAM);
    // An unlisted depth falls back to NVRAM, so the stored -1 shows correctly whether it reads
    // back as 255 or as -1.
    selectRadio(DEPTH_NVRAM, DEPTH_LAST, index_of(DEPTHS, v.boot_color_depth, DEPTH_NVRAM, DEPTH_NVRAM));
    setSelected(AUTOZOOM, az.enabled);
    setSelected(INTEGER_COEFS, az.integer_coefs);
    setSelected(FIXED_SIZE, az.fixed_size);
    setSelected(SINGLE_BLIT_COMPOSING, v.single_blit_composing);
    setSelected(SINGLE_BLIT_REFRESH, v.single_blit_refresh);
    int size = SIZE_CUSTOM;
    // Both dimensions must match a preset: 800 by 600 selects object 29, while 800 by 480 stays
    // Custom.
    for (int i = 0; i < 4; i++)
        if (az.width == SIZES[i][0] && az.height == SIZES[i][1]) size = SIZE_FIRST + i;
    selectRadio(SIZE_FIRST, SIZE_CUSTOM, size);
    // The fields show the current size even when a preset is selected. Padding makes 640 into a
    // space and three digits, which atoi later skips over.
    snprintf(video_width, sizeof(video_width), "%4d", (int)az.width);
    snprintf(video_height, sizeof(video_height), "%4d", (int)az.height);
    placeCursor();
}

// Returns 1 after Apply or Cancel and 0 for any other object, in which case nothing is stored.
int DlgVideo::processDialog() {
    if (exitObject == CANCEL) return 1;
    if (exitObject != APPLY) return 0;
    bx_video_options_t &v = bx_options.video;
    bx_autozoom_options_t &az = bx_options.autozoom;
    v.fullscreen = selected(FULLSCREEN);
    // 50 FPS is the preset result, so the loop tests just the slower buttons. With 17 FPS, object
    // 7, it stores REFRESH[2], which is 3.
    v.videl_refresh = 1;
    for (int i = FPS_FIRST + 1; i <= FPS_LAST; i++)
        if (selected(i)) v.videl_refresh = (uint8_t)REFRESH[i - FPS_FIRST];
    v.videl_monitor = selected(MONITOR_VGA) ? 0 : selected(MONITOR_TV) ? 1 : (int8_t)-1;
    // -1 stands for NVRAM and remains unless a definite depth is selected; TrueColor, object 21,
    // stores DEPTHS[5], which is 16.
    v.boot_color_depth = (int8_t)-1;
    for (int i = DEPTH_NVRAM + 1; i <= DEPTH_LAST; i++)
        if (selected(i)) v.boot_color_depth = (int8_t)DEPTHS[i - DEPTH_NVRAM];
    az.enabled = selected(AUTOZOOM);
    az.integer_coefs = selected(INTEGER_COEFS);
    az.fixed_size = selected(FIXED_SIZE);
    v.single_blit_composing = selected(SINGLE_BLIT_COMPOSING);
    v.single_blit_refresh = selected(SINGLE_BLIT_REFRESH);
    for (int i = 0; i < 4; i++)
        if (selected(SIZE_FIRST + i)) {
            az.width = SIZES[i][0];
            az.height = SIZES[i][1];
        }
    // The typed numbers count only with Custom; under a preset, whatever the fields hold is
    // ignored. Text without a leading number reads as 0.
    if (selected(SIZE_CUSTOM)) {
        az.width = atoi(video_width);
        az.height = atoi(video_height);
    }
    return 1;
}

// Each opening reuses the same array and text buffers, so two of these dialogs cannot hold
// separate edits.
DlgVideo *DlgVideoOpen() {
    return new DlgVideo(videodlg);
}
