// Build-time generator of the opcode handlers. It expands the same pattern table as the run-time decode
// builder, groups the opcodes, and writes for every group root the handler that runs the family template
// with the group's constant decode record, op_<opcode>_0_ff, and for the families that run_native names
// op_<opcode>_0_in for instructions wholly inside the instruction page; plus their lists op_smalltbl_0_ff
// and op_smalltbl_0_in (whose rows for the other families name m68k_run_ordinary).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cpu/readcpu.h"

static const char *mode_text(int m) {
    static const char *const t[] = {"Dn",    "An",    "(An)",   "(An)+",  "-(An)", "(d16,An)",
                                    "(d8,An,Xn)", "(xxx).W", "(xxx).L", "(d16,PC)", "(d8,PC,Xn)", "#imm",
                                    "#imm.b", "#imm.w", "#imm.l", "#field", ""};
    return m >= 0 && m <= 16 ? t[m] : "?";
}

static const char *mnemonic_text(int mn) {
    for (int i = 0; lookuptab[i].name[0]; i++)
        if (lookuptab[i].mnemo == mn) return lookuptab[i].name;
    return "?";
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: gencpu OUTDIR FILECOUNT\n");
        return 1;
    }
    const std::string dir = argv[1];
    const int nfiles = atoi(argv[2]);
    read_table68k();
    do_merges();

    std::vector<uint32_t> roots;
    for (uint32_t i = 0; i < 65536; i++)
        if (table68k[i].mnemonic != 0 && table68k[i].group_root == -1) roots.push_back(i);

    // Each group root gets its ordinary handler (op_<opcode>_0_ff) and, in the families that keep a run's
    // state in registers, its handler for instructions wholly inside the instruction page
    // (op_<opcode>_0_in: the same template in namespace interior, then the next instruction's dispatch).
    const size_t per_file = (roots.size() + nfiles - 1) / nfiles;
    for (int variant = 0; variant < 2; variant++)
        for (int f = 0; f < nfiles; f++) {
            const std::string path = dir + (variant ? "/cpuemu_in_" : "/cpuemu_") + std::to_string(f) + ".cpp";
            FILE *out = fopen(path.c_str(), "w");
            if (!out) {
                perror(path.c_str());
                return 1;
            }
            fprintf(out, "// Generated opcode handlers%s, part %d. Do not edit.\n",
                    variant ? " for instructions inside the instruction page" : "", f);
            fprintf(out, "#include \"cpu/instructions/%s.h\"\n#include \"cputbl.h\"\n\n", variant ? "interior" : "dispatch");
            if (variant) fprintf(out, "using namespace interior;\n\n");
            for (size_t k = f * per_file; k < roots.size() && k < (f + 1) * per_file; k++) {
                const uint32_t op = roots[k];
                const instr &r = table68k[op];
                if (variant && !run_native(r.mnemonic)) continue;
                static const char *const sz[] = {".B", ".W", ".L", ""};
                fprintf(out, "// %s%s %s%s%s\n", mnemonic_text(r.mnemonic), sz[r.size],
                        r.has_src ? mode_text(r.src_mode) : "", r.has_dst ? "," : "", r.has_dst ? mode_text(r.dst_mode) : "");
                fprintf(out,
                        "%svoid op_%x_0_%s(uint32_t opcode) { %s<OpInfo{%d, %d, %d, %d, %d, %d, %d, %d, %d, %d, "
                        "%d, %d, 0x%x}>(opcode); }\n",
                        variant ? "RUN_HANDLER " : "", op, variant ? "in" : "ff", variant ? "run_exec" : "exec",
                        r.mnemonic, r.size, r.cond, r.src_mode, r.src_pos, r.src_field, r.src_reg, r.dst_mode,
                        r.dst_pos, r.dst_reg, r.has_src, r.has_dst, op);
            }
            fclose(out);
        }

    FILE *h = fopen((dir + "/cputbl.h").c_str(), "w");
    FILE *t = fopen((dir + "/cpustbl.cpp").c_str(), "w");
    if (!h || !t) {
        perror(dir.c_str());
        return 1;
    }
    fprintf(h, "// Generated: declarations of the opcode handlers. Do not edit.\n#pragma once\n#include <cstdint>\n\n");
    for (uint32_t op : roots) {
        fprintf(h, "void op_%x_0_ff(uint32_t opcode);\n", op);
        if (run_native(table68k[op].mnemonic)) fprintf(h, "void op_%x_0_in(uint32_t opcode);\n", op);
    }
    fprintf(t, "// Generated: the handler list, one row per group root in ascending order. Do not edit.\n");
    fprintf(t, "#include \"cpu/newcpu.h\"\n#include \"cputbl.h\"\n\nconst cputbl op_smalltbl_0_ff[] = {\n");
    for (uint32_t op : roots) fprintf(t, "    {op_%x_0_ff, 0, 0x%x, 0},\n", op, op);
    fprintf(t, "    {nullptr, 0, 0, 0},\n};\n\nconst cputbl op_smalltbl_0_in[] = {\n");
    for (uint32_t op : roots) {
        if (run_native(table68k[op].mnemonic))
            fprintf(t, "    {op_%x_0_in, 0, 0x%x, 0},\n", op, op);
        else
            fprintf(t, "    {m68k_run_ordinary, 0, 0x%x, 0},\n", op);
    }
    fprintf(t, "    {nullptr, 0, 0, 0},\n};\n");
    fclose(h);
    fclose(t);
    free_table68k();
    return 0;
}
