// The settings record, its section tables and the default, post-load and pre-save steps.
#include "core/parameters.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/cmdline.h"
#include "core/ndebug.h"
#include "cpu/memory.h"

// Holds the program's settings in one global record and binds configuration keys to its fields
// through tables of name, type tag and address. The preset functions fill in defaults, the
// post-load functions turn loaded text and numbers into the form the program uses, and the
// pre-save functions turn them back into storable form. Hotkeys and host folders exist in both
// forms, so their post-load and pre-save steps must stay exact inverses. The combined functions
// run every group in turn: defaults belong before a load, post-load after it, and pre-save before
// the tables are written out.
bx_options_t bx_options;
// Static storage starts zeroed, so each text is empty until something fills it, and an empty text
// does not parse as a hotkey.
bx_hotkey_texts_t hotkeys;

// Pairs each text buffer with the key record it describes, so one loop can parse all hotkeys and
// another can format them. A new hotkey needs a row here, a row in hotkeys_conf, a default in
// preset_hotkeys and a higher HOTKEY_COUNT.
hotkey_rel_t hotkeys_rel[HOTKEY_COUNT] = {
    {hotkeys.setup, &bx_options.hotkey_keys.setup},
    {hotkeys.quit, &bx_options.hotkey_keys.quit},
    {hotkeys.reboot, &bx_options.hotkey_keys.reboot},
    {hotkeys.ungrab, &bx_options.hotkey_keys.ungrab},
    {hotkeys.debug, &bx_options.hotkey_keys.debug},
    {hotkeys.screenshot, &bx_options.hotkey_keys.screenshot},
    {hotkeys.fullscreen, &bx_options.hotkey_keys.fullscreen},
};

// The address is stored as void*, so the compiler cannot check the tag against the field. A tag
// wider than the field would make code that trusts it touch the neighbouring fields. The size
// stays 0 because only texts carry a capacity.
#define ROW(key, type, field)                                                                                \
    { key, type, &(field), 0, false }
// The field must be a real char array: sizeof then gives its capacity including the terminator,
// while a pointer would give only the pointer's size. The capacity must also fit int16_t; the
// largest array bound here is 520 bytes.
#define STR(key, type, field)                                                                                \
    { key, type, (field), (int16_t)sizeof(field), false }
// Tables carry no length, so a walk over one must stop at this null name. A table without it would
// be read past its end.
#define END                                                                                                  \
    { nullptr, 0, nullptr, 0, false }

// ---- tables ----

Config_Tag global_conf[] = {
    ROW("FastRAM", Int_Tag, bx_options.global.fastram),
    STR("Floppy", Path_Tag, bx_options.floppy.path),
    STR("TOS", Path_Tag, bx_options.global.tos),
    STR("EmuTOS", Path_Tag, bx_options.global.emutos),
    STR("Bootstrap", Path_Tag, bx_options.global.bootstrap),
    STR("BootstrapArgs", String_Tag, bx_options.global.bootstrap_args),
    ROW("BootDrive", Char_Tag, bx_options.global.boot_drive),
    ROW("GMTime", Bool_Tag, bx_options.global.gmtime),
    END,
};

Config_Tag startup_conf[] = {
    ROW("GrabMouse", Bool_Tag, bx_options.startup.grab_mouse),
    ROW("Debugger", Bool_Tag, bx_options.startup.debugger),
    END,
};

Config_Tag ikbd_conf[] = {
    ROW("WheelEiffel", Bool_Tag, bx_options.ikbd.wheel_eiffel),
    ROW("AltGr", Bool_Tag, bx_options.ikbd.altgr),
    END,
};

// The rows bind the texts, not the SDL key records. A loaded value takes effect only once
// postload_hotkeys has parsed it, and a changed key reaches these texts only through
// presave_hotkeys.
Config_Tag hotkeys_conf[] = {
    STR("Setup", String_Tag, hotkeys.setup),           STR("Quit", String_Tag, hotkeys.quit),
    STR("Reboot", String_Tag, hotkeys.reboot),         STR("Ungrab", String_Tag, hotkeys.ungrab),
    STR("Debug", String_Tag, hotkeys.debug),           STR("Screenshot", String_Tag, hotkeys.screenshot),
    STR("Fullscreen", String_Tag, hotkeys.fullscreen), END,
};

Config_Tag jit_conf[] = {
    ROW("JIT", Bool_Tag, bx_options.jit.jit),
    ROW("JITFPU", Bool_Tag, bx_options.jit.jitfpu),
    ROW("JITCacheSize", Int_Tag, bx_options.jit.jitcachesize),
    ROW("JITLazyFlush", Int_Tag, bx_options.jit.jitlazyflush),
    STR("JITBlackList", String_Tag, bx_options.jit.jitblacklist),
    ROW("JITInline", Bool_Tag, bx_options.jit.jitinline),
    END,
};

// The depth, refresh and monitor fields are one byte wide, hence Byte_Tag. window_pos has no row,
// so this table neither loads nor stores it.
Config_Tag video_conf[] = {
    ROW("FullScreen", Bool_Tag, bx_options.video.fullscreen),
    ROW("BootColorDepth", Byte_Tag, bx_options.video.boot_color_depth),
    ROW("VidelRefresh", Byte_Tag, bx_options.video.videl_refresh),
    ROW("VidelMonitor", Byte_Tag, bx_options.video.videl_monitor),
    ROW("SingleBlitComposing", Bool_Tag, bx_options.video.single_blit_composing),
    ROW("SingleBlitRefresh", Bool_Tag, bx_options.video.single_blit_refresh),
    END,
};

// nvram_locale is left out of the table, so its value comes from preset_tos or from code that sets
// it directly.
Config_Tag tos_conf[] = {
    ROW("Cookie_MCH", HexLong_Tag, bx_options.tos.cookie_mch),
    ROW("RedirConsole", Bool_Tag, bx_options.tos.redir_console),
    END,
};

// Row addresses are fixed when the table is built, so each device needs its own table and n must
// be a constant. device_type and media_status have no rows because the IDE emulation writes them
// at run time.
#define IDE_TABLE(n)                                                                                         \
    {                                                                                                        \
        ROW("Present", Bool_Tag, bx_options.ide[n].present),                                                 \
            ROW("IsCDROM", Bool_Tag, bx_options.ide[n].iscdrom),                                             \
            ROW("ByteSwap", Bool_Tag, bx_options.ide[n].byteswap),                                           \
            ROW("ReadOnly", Bool_Tag, bx_options.ide[n].readonly),                                           \
            STR("Path", Path_Tag, bx_options.ide[n].path),                                                   \
            ROW("Cylinders", Int_Tag, bx_options.ide[n].cylinders),                                          \
            ROW("Heads", Int_Tag, bx_options.ide[n].heads),                                                  \
            ROW("SectorsPerTrack", Int_Tag, bx_options.ide[n].sectors_per_track),                            \
            STR("ModelName", String_Tag, bx_options.ide[n].model_name), END                                  \
    }

Config_Tag diskc_configs[] = IDE_TABLE(0);
Config_Tag diskd_configs[] = IDE_TABLE(1);

// PartID has a capacity of 4 bytes, which is three characters and the terminator.
#define PARTITION_TABLE(n)                                                                                   \
    {                                                                                                        \
        STR("Path", Path_Tag, bx_options.disks[n].path),                                                     \
            ROW("Present", Bool_Tag, bx_options.disks[n].present),                                           \
            STR("PartID", String_Tag, bx_options.disks[n].part_id),                                          \
            ROW("ByteSwap", Bool_Tag, bx_options.disks[n].byteswap),                                         \
            ROW("ReadOnly", Bool_Tag, bx_options.disks[n].readonly), END                                     \
    }

Config_Tag disk0_configs[] = PARTITION_TABLE(0);
Config_Tag disk1_configs[] = PARTITION_TABLE(1);
Config_Tag disk2_configs[] = PARTITION_TABLE(2);
Config_Tag disk3_configs[] = PARTITION_TABLE(3);
Config_Tag disk4_configs[] = PARTITION_TABLE(4);
Config_Tag disk5_configs[] = PARTITION_TABLE(5);
Config_Tag disk6_configs[] = PARTITION_TABLE(6);
Config_Tag disk7_configs[] = PARTITION_TABLE(7);
// Entry n must describe bx_options.disks[n], so a caller can use one index for both the table and
// the record.
Config_Tag *const disk_configs[PARTITIONS] = {disk0_configs, disk1_configs, disk2_configs, disk3_configs,
                                              disk4_configs, disk5_configs, disk6_configs, disk7_configs};

// The letter is turned into the key text, so DRIVE(C, 2) binds key "C" to vlkfs[2].config_path. It
// binds the raw value with its optional colon; root_path is derived from it in postload_vlkfs.
#define DRIVE(c, i) STR(#c, Path_Tag, bx_options.vlkfs[i].config_path)
Config_Tag vlkfs_conf[] = {
    DRIVE(A, 0),  DRIVE(B, 1),  DRIVE(C, 2),  DRIVE(D, 3),  DRIVE(E, 4),  DRIVE(F, 5),  DRIVE(G, 6),
    DRIVE(H, 7),  DRIVE(I, 8),  DRIVE(J, 9),  DRIVE(K, 10), DRIVE(L, 11), DRIVE(M, 12), DRIVE(N, 13),
    DRIVE(O, 14), DRIVE(P, 15), DRIVE(Q, 16), DRIVE(R, 17), DRIVE(S, 18), DRIVE(T, 19), DRIVE(U, 20),
    DRIVE(V, 21), DRIVE(W, 22), DRIVE(X, 23), DRIVE(Y, 24), DRIVE(Z, 25), END,
};

Config_Tag opengl_conf[] = {
    ROW("Enabled", Bool_Tag, bx_options.opengl.enabled),
    ROW("Filtered", Bool_Tag, bx_options.opengl.filtered),
    STR("Library", Path_Tag, bx_options.opengl.library),
    END,
};

#define ETH_TABLE(n)                                                                                         \
    {                                                                                                        \
        STR("Type", String_Tag, bx_options.ethernet[n].type),                                                \
            STR("Tunnel", String_Tag, bx_options.ethernet[n].tunnel),                                        \
            STR("HostIP", String_Tag, bx_options.ethernet[n].host_ip),                                       \
            STR("AtariIP", String_Tag, bx_options.ethernet[n].atari_ip),                                     \
            STR("Netmask", String_Tag, bx_options.ethernet[n].netmask),                                      \
            STR("MAC", String_Tag, bx_options.ethernet[n].mac), END                                          \
    }

Config_Tag eth0_conf[] = ETH_TABLE(0);
Config_Tag eth1_conf[] = ETH_TABLE(1);
Config_Tag eth2_conf[] = ETH_TABLE(2);
Config_Tag eth3_conf[] = ETH_TABLE(3);
// The index matches bx_options.ethernet, as disk_configs does for the partitions.
Config_Tag *const eth_configs[ETH_INTERFACES] = {eth0_conf, eth1_conf, eth2_conf, eth3_conf};

Config_Tag lilo_conf[] = {
    STR("Kernel", Path_Tag, bx_options.lilo.kernel),
    STR("Args", String_Tag, bx_options.lilo.args),
    STR("Ramdisk", Path_Tag, bx_options.lilo.ramdisk),
    END,
};

Config_Tag midi_conf[] = {
    STR("Type", String_Tag, bx_options.midi.type),
    STR("File", Path_Tag, bx_options.midi.file),
    STR("Sequencer", Path_Tag, bx_options.midi.sequencer),
    END,
};

// The index must be the letter's distance from A, so CDROM(D, 3) binds key "D" to nfcdroms[3].
#define CDROM(c, i) ROW(#c, Int_Tag, bx_options.nfcdroms[i])
Config_Tag nfcdroms_conf[] = {
    CDROM(A, 0),  CDROM(B, 1),  CDROM(C, 2),  CDROM(D, 3),  CDROM(E, 4),  CDROM(F, 5),  CDROM(G, 6),
    CDROM(H, 7),  CDROM(I, 8),  CDROM(J, 9),  CDROM(K, 10), CDROM(L, 11), CDROM(M, 12), CDROM(N, 13),
    CDROM(O, 14), CDROM(P, 15), CDROM(Q, 16), CDROM(R, 17), CDROM(S, 18), CDROM(T, 19), CDROM(U, 20),
    CDROM(V, 21), CDROM(W, 22), CDROM(X, 23), CDROM(Y, 24), CDROM(Z, 25), END,
};

Config_Tag autozoom_conf[] = {
    ROW("Enabled", Bool_Tag, bx_options.autozoom.enabled),
    ROW("IntegerCoefs", Bool_Tag, bx_options.autozoom.integer_coefs),
    ROW("FixedSize", Bool_Tag, bx_options.autozoom.fixed_size),
    ROW("Width", Int_Tag, bx_options.autozoom.width),
    ROW("Height", Int_Tag, bx_options.autozoom.height),
    END,
};

Config_Tag osmesa_conf[] = {
    ROW("ChannelSize", Int_Tag, bx_options.osmesa.channel_size),
    STR("LibGL", String_Tag, bx_options.osmesa.libgl),
    STR("LibOSMesa", String_Tag, bx_options.osmesa.libosmesa),
    END,
};

Config_Tag parallel_conf[] = {
    STR("Type", String_Tag, bx_options.parallel.type),
    STR("File", String_Tag, bx_options.parallel.file),
    STR("Parport", String_Tag, bx_options.parallel.parport),
    END,
};

Config_Tag serial_conf[] = {
    STR("Serport", String_Tag, bx_options.serial.serport),
    END,
};

Config_Tag natfeat_conf[] = {
    STR("CDROM", String_Tag, bx_options.natfeats.cdrom),
    STR("Vdi", String_Tag, bx_options.natfeats.vdi),
    END,
};

Config_Tag nfvdi_conf[] = {
    ROW("UseHostMouseCursor", Bool_Tag, bx_options.nfvdi.use_host_mouse_cursor),
    END,
};

Config_Tag audio_conf[] = {
    ROW("Frequency", Int_Tag, bx_options.audio.frequency),
    ROW("Channels", Int_Tag, bx_options.audio.channels),
    ROW("Bits", Int_Tag, bx_options.audio.bits),
    ROW("Samples", Int_Tag, bx_options.audio.samples),
    END,
};

Config_Tag joysticks_conf[] = {
    ROW("Ikbd0", Int_Tag, bx_options.joysticks.ikbd0),
    ROW("Ikbd1", Int_Tag, bx_options.joysticks.ikbd1),
    ROW("JoypadA", Int_Tag, bx_options.joysticks.joypad_a),
    STR("JoypadAButtons", String_Tag, bx_options.joysticks.joypad_a_buttons),
    ROW("JoypadB", Int_Tag, bx_options.joysticks.joypad_b),
    STR("JoypadBButtons", String_Tag, bx_options.joysticks.joypad_b_buttons),
    END,
};

// ---- defaults ----

#define SET(field, text) safe_strncpy(field, text, sizeof(field))

// The fields it leaves alone are zero on the first run because bx_options has static storage: no
// FastRAM, no arguments and no boot drive.
void preset_global() {
    SET(bx_options.floppy.path, "");
    SET(bx_options.global.tos, "ROM");
    SET(bx_options.global.emutos, "etos512k.img");
    SET(bx_options.global.bootstrap, "mintvlk.prg");
    bx_options.global.gmtime = false;
    // FastRAM, BootstrapArgs and BootDrive keep what the previous load left.
}

void preset_startup() {
    bx_options.startup.grab_mouse = true;
    bx_options.startup.debugger = false;
}

void preset_ikbd() {
    bx_options.ikbd.wheel_eiffel = false;
    bx_options.ikbd.altgr = true;
}

// Clears scancode and unicode as well, so no stale values stay in the record. The casts are needed
// because C++ does not convert int to SDL's enum types by itself.
static void set_key(SDL_keysym &key, int sym, int mod) {
    key.scancode = 0;
    key.sym = (SDLKey)sym;
    key.mod = (SDLMod)mod;
    key.unicode = 0;
}

// Sets the key records and not their texts. A default therefore survives postload_hotkeys whenever
// the matching text is empty or does not parse.
void preset_hotkeys() {
    set_key(bx_options.hotkey_keys.setup, SDLK_COMMA, KMOD_LMETA);
    set_key(bx_options.hotkey_keys.quit, SDLK_q, KMOD_LMETA);
    set_key(bx_options.hotkey_keys.reboot, SDLK_r, KMOD_LMETA);
    set_key(bx_options.hotkey_keys.ungrab, SDLK_ESCAPE, KMOD_LMETA);
    set_key(bx_options.hotkey_keys.debug, SDLK_d, KMOD_LMETA);
    set_key(bx_options.hotkey_keys.screenshot, SDLK_s, KMOD_LMETA);
    set_key(bx_options.hotkey_keys.fullscreen, SDLK_f, KMOD_LMETA);
}

void preset_ide() {
    for (int i = 0; i < IDE_DEVICES; i++) {
        bx_ide_options_t &d = bx_options.ide[i];
        d.present = false;
        d.iscdrom = false;
        d.byteswap = false;
        d.readonly = false;
        SET(d.path, "");
        d.cylinders = 0;
        d.heads = 0;
        d.sectors_per_track = 0;
        // The default model name depends on the position: ide[0] is "Master" and ide[1] is
        // "Slave".
        SET(d.model_name, i == 0 ? "Master" : "Slave");
    }
    bx_options.ide_status_flag = true;
}

void preset_disk() {
    for (auto &p : bx_options.disks) {
        SET(p.path, "");
        p.present = false;
        // Three characters fill part_id completely, since its fourth byte is the terminator.
        SET(p.part_id, "BGM");
        p.byteswap = false;
        p.readonly = false;
    }
}

// Clears both forms of the path. An empty root_path means the drive is not mapped, and case_flag
// starts true, just as postload_vlkfs sets it for a value without a colon.
void preset_vlkfs() {
    for (auto &d : bx_options.vlkfs) {
        SET(d.config_path, "");
        SET(d.root_path, "");
        d.case_flag = true;
    }
}

void preset_video() {
    bx_options.video.fullscreen = false;
    bx_options.video.boot_color_depth = -1;
    // The same value that postload_video falls back to; keep the two equal so a refused setting
    // ends up at the default.
    bx_options.video.videl_refresh = 2;
    bx_options.video.videl_monitor = -1;
    bx_options.video.single_blit_composing = false;
    bx_options.video.single_blit_refresh = false;
    SET(bx_options.video.window_pos, "");
}

void preset_tos() {
    bx_options.tos.cookie_mch = 0x50000;
    bx_options.tos.redir_console = false;
    bx_options.tos.nvram_locale = -1;
}

void preset_jit() {
    bx_options.jit.jit = true;
    bx_options.jit.jitfpu = true;
    bx_options.jit.jitcachesize = 8192;
    bx_options.jit.jitlazyflush = 1;
    SET(bx_options.jit.jitblacklist, "");
}

void preset_opengl() {
    bx_options.opengl.enabled = false;
    bx_options.opengl.filtered = false;
    SET(bx_options.opengl.library, "");
}

// Only interface 0 gets a working set of values. The others get empty texts, which also removes
// anything a previous load left there.
void preset_ethernet() {
    for (int i = 0; i < ETH_INTERFACES; i++) {
        bx_ethernet_options_t &e = bx_options.ethernet[i];
        bool first = i == 0;
        SET(e.type, first ? "ptp" : "");
        SET(e.tunnel, first ? "tap0" : "");
        SET(e.host_ip, first ? "192.168.0.1" : "");
        SET(e.atari_ip, first ? "192.168.0.2" : "");
        SET(e.netmask, first ? "255.255.255.0" : "");
        SET(e.mac, first ? "00:41:45:54:48:30" : "");
    }
}

void preset_lilo() {
    SET(bx_options.lilo.kernel, "linux.bin");
    SET(bx_options.lilo.args, "root=/dev/ram video=atafb:vga16");
    SET(bx_options.lilo.ramdisk, "root.bin");
}

void preset_midi() {
    SET(bx_options.midi.type, "none");
    SET(bx_options.midi.file, "");
    SET(bx_options.midi.sequencer, "/dev/sequencer");
}

void preset_nfcdroms() {
    // The loop variable has to be a reference, otherwise -1 would go into a copy and the array
    // would keep its zeros instead of "none".
    for (auto &c : bx_options.nfcdroms)
        c = -1;
}

void preset_autozoom() {
    bx_options.autozoom.enabled = false;
    bx_options.autozoom.integer_coefs = false;
    bx_options.autozoom.fixed_size = false;
    bx_options.autozoom.width = 640;
    bx_options.autozoom.height = 480;
}

void preset_osmesa() {
    bx_options.osmesa.channel_size = 0;
    SET(bx_options.osmesa.libgl, "libGL.so");
    SET(bx_options.osmesa.libosmesa, "libOSMesa.so");
}

void preset_parallel() {
    SET(bx_options.parallel.type, "file");
    SET(bx_options.parallel.file, "stderr");
    SET(bx_options.parallel.parport, "/dev/parport0");
}

void preset_serial() {
    SET(bx_options.serial.serport, "/dev/ttyS0");
}

void preset_natfeat() {
    SET(bx_options.natfeats.cdrom, "sdl");
    SET(bx_options.natfeats.vdi, "soft");
}

void preset_nfvdi() {
    bx_options.nfvdi.use_host_mouse_cursor = false;
}

void preset_audio() {
    bx_options.audio.frequency = 22050;
    bx_options.audio.channels = 2;
    bx_options.audio.bits = 16;
    bx_options.audio.samples = 1024;
}

// Maps buttons 0 to 16 in order, 17 entries, and is shared by both joypads so their defaults
// cannot drift apart.
static const char JOYPAD_BUTTONS[] = "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16";

void preset_joysticks() {
    bx_options.joysticks.ikbd0 = -1;
    bx_options.joysticks.ikbd1 = 0;
    bx_options.joysticks.joypad_a = -1;
    SET(bx_options.joysticks.joypad_a_buttons, JOYPAD_BUTTONS);
    bx_options.joysticks.joypad_b = -1;
    SET(bx_options.joysticks.joypad_b_buttons, JOYPAD_BUTTONS);
}

// Each step writes only its own group's fields, so the order is free. Run it before loading, since
// it overwrites loaded values. A new group must be added here as well as in postload_cfg and
// presave_cfg.
void preset_cfg() {
    preset_global();
    preset_ikbd();
    preset_hotkeys();
    preset_ide();
    preset_disk();
    preset_vlkfs();
    preset_video();
    preset_tos();
    preset_startup();
    preset_jit();
    preset_opengl();
    preset_ethernet();
    preset_lilo();
    preset_midi();
    preset_nfcdroms();
    preset_autozoom();
    preset_osmesa();
    preset_parallel();
    preset_serial();
    preset_natfeat();
    preset_nfvdi();
    preset_audio();
    preset_joysticks();
}

// ---- post-load ----

bool check_fastram(int64_t mb) {
    // The range tests come first, so the shift works on a small non-negative number. It is done in
    // 64 bits because 4064 MB is 0xFE000000 bytes, which is too large for a signed 32-bit value.
    // The result must also fit FastRAMMaxSize.
    if (mb >= 0 && mb <= FASTRAM_MAX_MB && (uint64_t)mb << 20 <= FastRAMMaxSize) return true;
    ndebug::pdbprintf("FastRAM size of %lld MB refused: it must be 0 to %d MB.", (long long)mb,
                      FASTRAM_MAX_MB);
    return false;
}

// Publishes the FastRAM size in bytes through the global FastRAMSize. A refused size does not end
// the function early, so the boot drive is still normalised.
bool postload_global() {
    bool ok = true;
    if (check_fastram(bx_options.global.fastram)) {
        // Converts megabytes to bytes, for example 512 to 0x20000000. check_fastram has already
        // bounded the value, so narrowing to 32 bits loses nothing.
        FastRAMSize = (uint32_t)((uint64_t)bx_options.global.fastram << 20);
    } else {
        // A refused size runs without FastRAM. The setting itself stays as loaded, and only the
        // return value tells the caller about it.
        FastRAMSize = 0;
        ok = false;
    }
    // Anything but a letter becomes 0, meaning no boot drive, including the blank that
    // presave_global writes. The cast matters because isalpha is undefined for a negative char.
    if (!isalpha((unsigned char)bx_options.global.boot_drive)) bx_options.global.boot_drive = 0;
    return ok;
}

// Parses each "sym:mod" text into its key record. %i accepts decimal and 0x-prefixed hex, so
// "113:0x400" gives symbol 113 (q) with modifier 0x400 (left meta). A text with just one number
// yields a count of 1 and changes nothing.
void postload_hotkeys() {
    for (auto &rel : hotkeys_rel) {
        int sym, mod;
        // A symbol or mask that SDL's key types cannot hold leaves the key as it was.
        if (sscanf(rel.text, "%i:%i", &sym, &mod) == 2 && sym >= 0 && sym < SDLK_LAST && mod >= 0 && mod <= 0xFFFF) {
            // Both numbers are checked before either is stored, so a key never ends up with a new
            // symbol and an old modifier.
            rel.key->sym = (SDLKey)sym;
            rel.key->mod = (SDLMod)mod;
        }
    }
}

// Splits each config_path into a folder and a case flag. For example "/home/st:" has length 9; the
// colon is dropped, leaving the 8 characters "/home/st" and case_flag false. An empty value gives
// an empty root_path, so the drive is not mapped.
void postload_vlkfs() {
    for (int i = 0; i < HOSTFS_DRIVES; i++) {
        bx_hostfs_drive_t &d = bx_options.vlkfs[i];
        size_t len = strlen(d.config_path);
        // Reset on every pass, because a value without a colon must undo a false left by an
        // earlier load.
        d.case_flag = true;
        // The length test must come first: with an empty text, len - 1 would wrap to a huge index.
        // Only one trailing colon is removed.
        if (len > 0 && d.config_path[len - 1] == ':') {
            len--;
            d.case_flag = false;
        }
        // Tested after the colon is removed, so 511 characters plus a colon still fit, while a
        // folder of 512 leaves no room for the terminator.
        if (len >= sizeof(d.root_path)) {
            // Never map a cut path: the drive would name another folder.
            ndebug::pdbprintf("HostFS drive %c: path longer than %zu characters, drive not mapped.", 'A' + i,
                              sizeof(d.root_path) - 1);
            // Clearing is needed because root_path may still hold the folder of an earlier load,
            // which would otherwise stay mapped.
            d.root_path[0] = '\0';
            d.case_flag = true;
            continue;
        }
        // len leaves out both the colon and the source's terminator, so the copy has to be
        // terminated by hand.
        memcpy(d.root_path, d.config_path, len);
        d.root_path[len] = '\0';
    }
}

void postload_video() {
    // The field is an unsigned byte, so the values caught are 0 and 201 to 255. Both limits, 1 and
    // 200, are kept as they are.
    if (bx_options.video.videl_refresh == 0 || bx_options.video.videl_refresh > 200)
        bx_options.video.videl_refresh = 2;
}

// Groups with empty bodies use their loaded values directly. They keep the same set of steps for
// each group, and postload_cfg already calls them, so a conversion added here takes effect at
// once.
void postload_startup() {}
void postload_jit() {}
void postload_tos() {}
void postload_opengl() {}
void postload_ide() {}
void postload_disk() {}
void postload_ethernet() {}
void postload_lilo() {}
void postload_midi() {}
void postload_nfcdroms() {}
void postload_autozoom() {}
void postload_osmesa() {}
void postload_parallel() {}
void postload_serial() {}
void postload_natfeat() {}
void postload_nfvdi() {}
void postload_ikbd() {}
void postload_audio() {}
void postload_joysticks() {}

// Only the global group can refuse a value. Its result is held until the end so that the other
// groups are converted even when the FastRAM size was refused.
bool postload_cfg() {
    bool ok = postload_global();
    postload_hotkeys();
    postload_vlkfs();
    postload_video();
    postload_startup();
    postload_jit();
    postload_tos();
    postload_opengl();
    postload_ide();
    postload_disk();
    postload_ethernet();
    postload_lilo();
    postload_midi();
    postload_nfcdroms();
    postload_autozoom();
    postload_osmesa();
    postload_parallel();
    postload_serial();
    postload_natfeat();
    postload_nfvdi();
    postload_ikbd();
    postload_audio();
    postload_joysticks();
    return ok;
}

// ---- pre-save ----

void presave_global() {
    // A blank stands for "no boot drive" in the stored form. The live record is changed too, and
    // holds the blank until postload_global turns it back into 0.
    if (bx_options.global.boot_drive == 0) bx_options.global.boot_drive = ' ';
}

// Writes the symbol in decimal and the modifier in hex, such as "113:0x400", which is the form
// postload_hotkeys reads. A modifier of 0 prints as plain "0", and that parses as well. The size
// comes from hotkeys.setup because rel.text is only a pointer, so all the hotkey texts must keep
// the same capacity.
void presave_hotkeys() {
    for (auto &rel : hotkeys_rel)
        snprintf(rel.text, sizeof(hotkeys.setup), "%d:%#x", (int)rel.key->sym, (unsigned)rel.key->mod);
}

// Rebuilds config_path from root_path and case_flag, so "/home/st" with case_flag false becomes
// "/home/st:". Changes made to config_path alone are overwritten. An unmapped drive gets no colon
// and is stored as an empty value.
void presave_vlkfs() {
    for (auto &d : bx_options.vlkfs) {
        // root_path holds at most 511 characters, so the colon always fits.
        snprintf(d.config_path, sizeof(d.config_path), "%s%s", d.root_path,
                 (d.root_path[0] && !d.case_flag) ? ":" : "");
    }
}

// These groups are stored just as they are held in memory, so there is nothing to convert.
void presave_startup() {}
void presave_jit() {}
void presave_tos() {}
void presave_video() {}
void presave_opengl() {}
void presave_ide() {}
void presave_disk() {}
void presave_ethernet() {}
void presave_lilo() {}
void presave_midi() {}
void presave_nfcdroms() {}
void presave_autozoom() {}
void presave_osmesa() {}
void presave_parallel() {}
void presave_serial() {}
void presave_natfeat() {}
void presave_nfvdi() {}
void presave_ikbd() {}
void presave_audio() {}
void presave_joysticks() {}

// Call it before the tables are written, or hotkeys and host folders would be stored from outdated
// texts. Only the first three steps change anything, and none depends on another.
void presave_cfg() {
    presave_global();
    presave_hotkeys();
    presave_vlkfs();
    presave_startup();
    presave_jit();
    presave_tos();
    presave_video();
    presave_opengl();
    presave_ide();
    presave_disk();
    presave_ethernet();
    presave_lilo();
    presave_midi();
    presave_nfcdroms();
    presave_autozoom();
    presave_osmesa();
    presave_parallel();
    presave_serial();
    presave_natfeat();
    presave_nfvdi();
    presave_ikbd();
    presave_audio();
    presave_joysticks();
}

// Accepts every configuration; range checks are made by the post-load steps instead.
bool check_cfg() {
    return true;
}

bool config_value_storable(const char *value) {
    // Null and empty both count as storable. Returning here also protects the end tests below,
    // where a length of 0 would make len - 1 wrap.
    if (!value || !*value) return true;
    // These characters are refused anywhere in the text, so "disk#1" fails even though the mark is
    // in the middle.
    if (strpbrk(value, "#;\r\n")) return false;
    size_t len = strlen(value);
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // Only the two ends matter: "a b" passes, while " a" and "a " are refused. For a single
    // character both tests look at the same one.
    return !blank(value[0]) && !blank(value[len - 1]);
}
