#include "archiver_programs/formats.h"

#include <array>

#include "archiver_programs/arc_format.h"
#include "archiver_programs/lzh_zoo_format.h"
#include "archiver_programs/zip_format.h"

namespace goby::archivers {
namespace {

const std::array<Format, 7>& formats() {
    static const std::array<Format, 7> table = {{
        {"PKZIP",
         plan_pkzip,
         {"PKZIP for GOBY: ZIP archives made with Info-ZIP zip",
          "Usage: PKZIP [switches] archive[.ZIP] [names...] [@list]",
          "  -u update  -f freshen  -d delete  -v[b|t][c][r][d|e|n|o|p|s] view",
          "  -p store pathnames  -r recurse  -s password (asked on the terminal)",
          "  -x@list or -xMASK exclude  -bDIR temporary directory  -k keep the archive's date",
          "  -o archive's date from its newest file  -c file comments  -z ZIP comment",
          "  -jh -jr -js leave out hidden, system, read-only files  -w -wh include hidden files",
          "  -l zip's license"}},
        {"PKUNZIP",
         plan_pkunzip,
         {"PKUNZIP for GOBY: ZIP archives unpacked with Info-ZIP unzip",
          "Usage: PKUNZIP [switches] archive[.ZIP] [directory] [members...]",
          "  -o overwrite  -n newer files only  -f freshen  -t test  -c to the screen",
          "  -v[b|t][c][r][d|e|n|o|p|s] view",
          "Existing files are never overwritten without -o when no terminal can be asked."}},
        {"ARC",
         plan_arc,
         {"ARC for GOBY: ARC archives made and read with arc; names are stored as 8.3 DOS names",
          "Usage: ARC command[modifiers] archive[.ARC] [names...] [@list]",
          "  a add  m move  u update  f freshen  d delete  x,e extract [directory]",
          "  l list  v verbose list  t test  p to the screen  c convert",
          "  o overwrite  s store only  w no warnings  n no notes  b keep a backup",
          "Existing files are never overwritten without o when no terminal can be asked."}},
        {"PKPAK",
         plan_pkpak,
         {"PKPAK for GOBY: PAK archives written as ARC data with arc",
          "Usage: PKPAK [switches] archive[.PAK] [names...] [@list]",
          "  -l add  -f freshen  -m delete  -mu -ma -mf move  -v view  -g verbose view"}},
        {"PKUNPAK",
         plan_pkunpak,
         {"PKUNPAK for GOBY: PAK archives unpacked with arc, PAK's own methods with unar",
          "Usage: PKUNPAK [switches] archive[.PAK] [directory] [members...]",
          "  -o overwrite  -t test  -v view  -c to the screen"}},
        {"ZOO",
         plan_zoo,
         {"ZOO for GOBY: ZOO archives written and read by this program (LZW, method 1)",
          "Usage: ZOO command archive[.ZOO] [names...] [@list] | e,x archive [directory]",
          "  a add  u update  f fast add  M move  D delete  c comments  P pack (E: no backup)",
          "  T date the archive as its newest member  : store pathnames",
          "  e,x unpack (S: overwrite existing files)  v,l list  t test"}},
        {"LHA",
         plan_lha,
         {"LHA for GOBY: LZH archives written (-lh5-) and read by this program",
          "Usage: LHA command archive[.LZH] [names...] [@list]",
          "  a add  u update  f freshen  m move  d delete  e extract [directory]",
          "  v,l list  t test  p store pathnames  r recurse subdirectories"}},
    }};
    return table;
}

}  // namespace

const Format* format_named(std::string_view name) {
    for (const Format& format : formats()) {
        if (format.name == name) return &format;
    }
    return nullptr;
}

}  // namespace goby::archivers
