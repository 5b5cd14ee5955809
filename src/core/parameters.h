// The settings record bx_options, the Config_Tag tables that bind each configuration section to its
// fields, and the default, post-load and pre-save steps of every group of sections.
#pragma once

#include <SDL_keyboard.h>
#include <cstdint>

// Value types of a Config_Tag row.
enum {
    Byte_Tag = 1,
    Bool_Tag,
    Short_Tag,
    Int_Tag,
    Long_Tag,
    OctShort_Tag,
    OctLong_Tag,
    HexShort_Tag,
    HexLong_Tag,
    Float_Tag,
    Double_Tag,
    Char_Tag,
    String_Tag,
    Path_Tag,
};

// One key of a section: its text, value type, field and (strings and paths) field capacity.
struct Config_Tag {
    const char *name;
    int type;
    void *buf;
    int16_t buf_size;
    bool stored; // written during the current rewrite of its section
};

constexpr int BX_PATH = 512;

struct bx_ide_options_t {
    bool present;
    bool iscdrom;
    int32_t device_type; // 0 none, 1 disk, 2 CD-ROM; written by the IDE emulation
    char path[BX_PATH];
    int32_t cylinders;
    int32_t heads;
    int32_t sectors_per_track;
    bool byteswap;
    bool readonly;
    uint8_t media_status; // written by the IDE emulation
    char model_name[41];
};

struct bx_partition_options_t {
    bool present;
    bool byteswap;
    bool readonly;
    char path[BX_PATH];
    char part_id[4];
};

struct bx_hostfs_drive_t {
    bool case_flag;          // names compared case-insensitively
    char root_path[BX_PATH]; // the host folder; empty: drive not mapped
    char config_path[520];   // the [HOSTFS] value (a trailing ':' clears case_flag)
};

struct bx_video_options_t {
    bool fullscreen;
    int8_t boot_color_depth; // -1 none
    uint8_t videl_refresh;   // host refresh every n-th VBL, 1 to 200
    int8_t videl_monitor;    // -1 none, 0 VGA, 1 TV
    char window_pos[10];     // the -P argument
    bool single_blit_composing;
    bool single_blit_refresh;
};

struct bx_tos_options_t {
    bool redir_console;
    uint64_t cookie_mch;
    int64_t nvram_locale; // -k code times 257; -1 leaves the NVRAM alone
};

struct bx_startup_options_t {
    bool grab_mouse;
    bool debugger;
};

struct bx_jit_options_t {
    bool jit;
    bool jitfpu;
    bool jitinline;
    int32_t jitcachesize;
    int32_t jitlazyflush;
    char jitblacklist[512];
};

struct bx_opengl_options_t {
    bool enabled;
    bool filtered;
    char library[BX_PATH];
};

struct bx_ethernet_options_t {
    char type[32];
    char tunnel[16];
    char host_ip[16];
    char atari_ip[16];
    char netmask[16];
    char mac[18];
};

struct bx_lilo_options_t {
    char kernel[BX_PATH];
    char args[512];
    char ramdisk[BX_PATH];
};

struct bx_midi_options_t {
    char type[32];
    char file[BX_PATH];
    char sequencer[256];
};

struct bx_ikbd_options_t {
    bool wheel_eiffel;
    bool altgr;
};

struct bx_autozoom_options_t {
    bool enabled;
    bool integer_coefs;
    bool fixed_size;
    int32_t width;
    int32_t height;
};

struct bx_osmesa_options_t {
    int32_t channel_size;
    char libgl[256];
    char libosmesa[256];
};

struct bx_parallel_options_t {
    char type[256];
    char file[256];
    char parport[256];
};

struct bx_serial_options_t {
    char serport[256];
};

struct bx_natfeat_options_t {
    char cdrom[256];
    char vdi[256];
};

struct bx_nfvdi_options_t {
    bool use_host_mouse_cursor;
};

struct bx_audio_options_t {
    int32_t frequency;
    int32_t channels;
    int32_t bits;
    int32_t samples;
};

struct bx_joysticks_options_t {
    int32_t ikbd0;
    int32_t ikbd1;
    int32_t joypad_a;
    char joypad_a_buttons[256];
    int32_t joypad_b;
    char joypad_b_buttons[256];
};

struct bx_global_options_t {
    char tos[BX_PATH];
    char emutos[BX_PATH];
    char bootstrap[BX_PATH];
    char bootstrap_args[512];
    char boot_drive; // a drive letter or 0
    int32_t fastram; // megabytes
    bool gmtime;
};

// The hotkeys as SDL key records; only sym and mod are used.
struct bx_hotkeys_t {
    SDL_keysym setup;
    SDL_keysym quit;
    SDL_keysym reboot;
    SDL_keysym debug;
    SDL_keysym ungrab;
    SDL_keysym fullscreen;
    SDL_keysym screenshot;
};

constexpr int IDE_DEVICES = 2;
constexpr int PARTITIONS = 8;
constexpr int HOSTFS_DRIVES = 26;
constexpr int ETH_INTERFACES = 4;
constexpr int CDROM_LETTERS = 26;

struct bx_options_t {
    struct {
        char path[BX_PATH];
    } floppy;
    bx_ide_options_t ide[IDE_DEVICES]; // [0] the first device ([IDE0], [IDE1] when swapped)
    bx_partition_options_t disks[PARTITIONS];
    bx_hostfs_drive_t vlkfs[HOSTFS_DRIVES];
    bx_video_options_t video;
    bx_tos_options_t tos;
    bx_startup_options_t startup;
    bx_jit_options_t jit;
    bx_opengl_options_t opengl;
    bx_ethernet_options_t ethernet[ETH_INTERFACES];
    bx_lilo_options_t lilo;
    bx_midi_options_t midi;
    bx_ikbd_options_t ikbd;
    int32_t nfcdroms[CDROM_LETTERS]; // host CD drive per letter A-Z, -1 none
    bx_autozoom_options_t autozoom;
    bx_osmesa_options_t osmesa;
    bx_parallel_options_t parallel;
    bx_serial_options_t serial;
    bx_natfeat_options_t natfeats;
    bx_nfvdi_options_t nfvdi;
    bx_audio_options_t audio;
    bx_joysticks_options_t joysticks;
    bx_global_options_t global;
    bx_hotkeys_t hotkey_keys;
    bool ide_status_flag;
};

extern bx_options_t bx_options;

// The stored text of each hotkey ("sym:mod"), bound to the [HOTKEYS] keys.
struct bx_hotkey_texts_t {
    char setup[20];
    char quit[20];
    char reboot[20];
    char ungrab[20];
    char debug[20];
    char screenshot[20];
    char fullscreen[20];
};
extern bx_hotkey_texts_t hotkeys;

struct hotkey_rel_t {
    char *text;
    SDL_keysym *key;
};
constexpr int HOTKEY_COUNT = 7;
extern hotkey_rel_t hotkeys_rel[HOTKEY_COUNT];

// Section tables (each ends with a row whose name and buf are null).
extern Config_Tag global_conf[];
extern Config_Tag startup_conf[];
extern Config_Tag ikbd_conf[];
extern Config_Tag hotkeys_conf[];
extern Config_Tag jit_conf[];
extern Config_Tag video_conf[];
extern Config_Tag tos_conf[];
extern Config_Tag diskc_configs[];
extern Config_Tag diskd_configs[];
extern Config_Tag disk0_configs[], disk1_configs[], disk2_configs[], disk3_configs[];
extern Config_Tag disk4_configs[], disk5_configs[], disk6_configs[], disk7_configs[];
extern Config_Tag *const disk_configs[PARTITIONS];
extern Config_Tag vlkfs_conf[];
extern Config_Tag opengl_conf[];
extern Config_Tag eth0_conf[], eth1_conf[], eth2_conf[], eth3_conf[];
extern Config_Tag *const eth_configs[ETH_INTERFACES];
extern Config_Tag lilo_conf[];
extern Config_Tag midi_conf[];
extern Config_Tag nfcdroms_conf[];
extern Config_Tag autozoom_conf[];
extern Config_Tag osmesa_conf[];
extern Config_Tag parallel_conf[];
extern Config_Tag serial_conf[];
extern Config_Tag natfeat_conf[];
extern Config_Tag nfvdi_conf[];
extern Config_Tag audio_conf[];
extern Config_Tag joysticks_conf[];

// The largest FastRAM setting in megabytes: FastRAM must end below 0xFF000000.
constexpr int32_t FASTRAM_MAX_MB = 4064;
// True when mb is a FastRAM size the guest map can hold (0 to FASTRAM_MAX_MB); otherwise prints why.
bool check_fastram(int64_t mb);

// The combined steps.
void preset_cfg();
// Returns false when a loaded value had to be refused (a FastRAM size out of range).
bool postload_cfg();
void presave_cfg();
bool check_cfg();

// Per-group steps.
void preset_global();
void preset_startup();
void preset_jit();
void preset_tos();
void preset_video();
void preset_opengl();
void preset_ide();
void preset_disk();
void preset_vlkfs();
void preset_ethernet();
void preset_lilo();
void preset_midi();
void preset_nfcdroms();
void preset_autozoom();
void preset_osmesa();
void preset_parallel();
void preset_serial();
void preset_natfeat();
void preset_nfvdi();
void preset_hotkeys();
void preset_ikbd();
void preset_audio();
void preset_joysticks();

bool postload_global();
void postload_startup();
void postload_jit();
void postload_tos();
void postload_video();
void postload_opengl();
void postload_ide();
void postload_disk();
void postload_vlkfs();
void postload_ethernet();
void postload_lilo();
void postload_midi();
void postload_nfcdroms();
void postload_autozoom();
void postload_osmesa();
void postload_parallel();
void postload_serial();
void postload_natfeat();
void postload_nfvdi();
void postload_hotkeys();
void postload_ikbd();
void postload_audio();
void postload_joysticks();

void presave_global();
void presave_startup();
void presave_jit();
void presave_tos();
void presave_video();
void presave_opengl();
void presave_ide();
void presave_disk();
void presave_vlkfs();
void presave_ethernet();
void presave_lilo();
void presave_midi();
void presave_nfcdroms();
void presave_autozoom();
void presave_osmesa();
void presave_parallel();
void presave_serial();
void presave_natfeat();
void presave_nfvdi();
void presave_hotkeys();
void presave_ikbd();
void presave_audio();
void presave_joysticks();

// Whole-file operations (the file reader and writer).
bool loadSettings(const char *path);
bool saveSettings(const char *path);

// True when a text can be stored as a configuration value and read back unchanged (no comment
// character, no line break, no leading or trailing blank). Entry points that take values from the
// user (command line, setup GUI) check with it and refuse with a message.
bool config_value_storable(const char *value);
