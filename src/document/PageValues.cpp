/*
 * Supplies the sorted report format items and keeps the values the installer and master pages
 * share in step. CopyInstallerToMaster carries every shared field, including the timed arm flags
 * and whether each PGM time is set. CopyMasterToInstaller carries back only the fields the master
 * page may change. SyncSharedValues orders the two copies by which page was edited.
 */
#include "document/PageValues.h"

#include <algorithm>
#include <cctype>

#include "document/PageStrings.h"
#include "platform/StringTable.h"

namespace corvane {

// Loads the ids from IDS_REPORT_FORMAT_FIRST through IDS_REPORT_FORMAT_LAST inclusive, in id
// order, before sorting.
std::vector<std::string> ReportFormatItems()
{
    std::vector<std::string> items;
    for (uint32_t id = IDS_REPORT_FORMAT_FIRST; id <= IDS_REPORT_FORMAT_LAST; ++id)
        items.push_back(LoadResString(id));
    // The combos sort their items without regard to case.
    std::stable_sort(items.begin(), items.end(), [](const std::string& a, const std::string& b) {
        // stable_sort keeps items that differ only in case, such as "Abc" and "ABC", in
        // string-table order.
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) <
                   std::tolower(static_cast<unsigned char>(y));
        });
    });
    return items;
}

namespace {
// Caps the PGM count to the range 0 to kMaxPgms. A negative count copies no PGM, and a larger one
// stops at kMaxPgms.
size_t PgmBound(int pgmCount)
{
    return static_cast<size_t>(std::clamp(pgmCount, 0, kMaxPgms));
}
} // namespace

void CopyInstallerToMaster(const InstallerValues& inst, MasterValues& master, int pgmCount)
{
    const size_t pgms = PgmBound(pgmCount);

    master.m_bPartitioned = inst.m_bPartitioned;

    // The installer page's master user is the master page's row 0.
    master.m_strUserCode[0] = inst.m_strUserCode[1];
    for (int letter = 0; letter < kUserLetters; ++letter)
        master.m_bUserOption[letter][0] = inst.m_bUserOption[letter][1];
    for (size_t p = 0; p < pgms; ++p)
        master.m_bUserPgm[0][p] = inst.m_bUserPgm[1][p];

    master.m_bTimedArmA = inst.m_b2134;
    master.m_str2212 = inst.m_str2020;
    master.m_bTimedDisarmA = inst.m_b2137;
    master.m_str2213 = inst.m_str2021;
    master.m_str2214 = inst.m_str2023;

    master.m_bTimedArmB = inst.m_b2166;
    master.m_str2256 = inst.m_str2155;
    master.m_bTimedDisarmB = inst.m_b2169;
    master.m_str2257 = inst.m_str2156;
    master.m_str2258 = inst.m_str2158;

    for (size_t p = 0; p < pgms; ++p) {
        master.m_timePgmOn[p] = inst.m_timePgmOn[p];
        master.m_bPgmOnSet[p] = inst.m_bPgmOnSet[p];
        master.m_timePgmOff[p] = inst.m_timePgmOff[p];
        master.m_bPgmOffSet[p] = inst.m_bPgmOffSet[p];
    }

    master.m_str2208 = inst.m_str2026;
    master.m_str2209 = inst.m_str2027;
    master.m_str2210 = inst.m_str2028;
    master.m_str2211 = inst.m_str2029;

    master.m_b2234 = inst.m_b2120;
    master.m_b2235 = inst.m_b2121;
    master.m_b2236 = inst.m_b2122;
    master.m_b2230 = inst.m_b2116;
    master.m_b2232 = inst.m_b2118;
    master.m_n2206 = inst.m_n2038;
    master.m_n2207 = inst.m_n2039;
    master.m_b2237 = inst.m_b2123;
    master.m_b2238 = inst.m_b2124;
    master.m_b2233 = inst.m_b2119;
}

// Leaves m_bPartitioned, the user options and PGMs, the timed arm and disarm flags and the PGM set
// flags untouched. The master's row 0 code goes back to the installer's row 1.
void CopyMasterToInstaller(const MasterValues& master, InstallerValues& inst, int pgmCount)
{
    inst.m_strUserCode[1] = master.m_strUserCode[0];

    inst.m_b2120 = master.m_b2234;
    inst.m_b2121 = master.m_b2235;
    inst.m_b2122 = master.m_b2236;
    inst.m_b2116 = master.m_b2230;
    inst.m_b2118 = master.m_b2232;
    inst.m_n2038 = master.m_n2206;
    inst.m_n2039 = master.m_n2207;
    inst.m_b2123 = master.m_b2237;
    inst.m_b2124 = master.m_b2238;
    inst.m_b2119 = master.m_b2233;

    inst.m_str2026 = master.m_str2208;
    inst.m_str2027 = master.m_str2209;
    inst.m_str2028 = master.m_str2210;
    inst.m_str2029 = master.m_str2211;

    inst.m_str2020 = master.m_str2212;
    inst.m_str2021 = master.m_str2213;
    inst.m_str2023 = master.m_str2214;
    inst.m_str2155 = master.m_str2256;
    inst.m_str2156 = master.m_str2257;
    inst.m_str2158 = master.m_str2258;

    // The master page changes the times only; whether a time is set stays
    // the installer's decision.
    for (size_t p = 0; p < PgmBound(pgmCount); ++p) {
        inst.m_timePgmOn[p] = master.m_timePgmOn[p];
        inst.m_timePgmOff[p] = master.m_timePgmOff[p];
    }
}

void SyncSharedValues(PageValues& pages, SharedSource source, int pgmCount)
{
    // A master-page edit is first copied into the installer values. The installer-to-master copy
    // that always follows then overwrites the master fields the reverse copy skips, such as
    // m_bTimedArmA and the PGM set flags, with the installer's values.
    if (source == SharedSource::Master)
        CopyMasterToInstaller(pages.master, pages.inst, pgmCount);
    CopyInstallerToMaster(pages.inst, pages.master, pgmCount);
}

} // namespace corvane
