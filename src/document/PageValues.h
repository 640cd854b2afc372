#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "document/FieldCodecs.h"
#include "model/PanelModel.h"

namespace corvane {

// The values of the programming pages, without any widget: the installer
// page, its reporting dialog, the master page and the online page's notes.
// The pages hold these and exchange them with their controls; the binding
// converts them to and from the panel image. A scalar member is named by the
// id of the control that shows it. BOOL members hold 0 or 1.

// The array sizes: kMaxZones, kMaxPgms, kMaxUsers (model/PanelModel.h) and
inline constexpr int kMaxKeypads = kKeypadCount;
inline constexpr int kMaxReportCodes = 200;
inline constexpr int kZoneOptions = 19;
inline constexpr int kUserLetters = 11; // A to K
inline constexpr int kShownMasterUsers = 45;

// Permission letters of a user row.
enum UserLetter : int {
    kLetterA, kLetterB, kLetterC, kLetterD, kLetterE, kLetterF,
    kLetterG, kLetterH, kLetterI, kLetterJ, kLetterK,
};

// Zone options by index: 0 to 14 the letters A to O, then these.
inline constexpr int kZoneOptionPartA = 15;
inline constexpr int kZoneOptionPartB = 16;
inline constexpr int kZoneOptionP = 17;        // models above 33 only
inline constexpr int kZoneOptionWireless = 18; // 16-zone models only

// Control ids that the field errors point at.
inline constexpr int kIdcInstallerCode = 2001;
inline constexpr int kIdcPanelId = 2002;
inline constexpr int kIdcPcId = 2003;
inline constexpr int kIdcZoneList = 2019;
inline constexpr int kIdcInstallerUserList = 2048;
inline constexpr int kIdcPgmList = 2096;
inline constexpr int kIdcKeypadList = 307;
inline constexpr int kIdcAmbushDigit = 2201;
inline constexpr int kIdcMasterUserList = 2219;
inline constexpr int kIdcAccount1 = 2304;
inline constexpr int kIdcPhone1 = 2305;
inline constexpr int kIdcAccount2 = 2306;
inline constexpr int kIdcPhone2 = 2307;
inline constexpr int kIdcFormat1 = 2308;
inline constexpr int kIdcFormat2 = 2309;
inline constexpr int kIdcCodeList = 2340;

// The CTime of value 0 (1970-01-01): the master page's PGM times when new.
inline constexpr PageTime kZeroCTime{1970, 1, 1, 0, 0, 0};

struct InstallerValues {
    int m_bPartitioned = 0; // 2043

    // Identification and installer code.
    std::string m_strInstallerCode = "8264"; // 2001
    std::string m_strPanelId = "8264";       // 2002
    std::string m_strPcId = "8264";          // 2003

    // User list 2048: row 0 maintenance user, row 1 master user.
    std::array<std::string, 2> m_strUserCode{"0000", "0001"};
    std::array<std::array<uint8_t, 2>, kUserLetters> m_bUserOption{}; // [letter][row]
    std::array<std::array<uint8_t, kMaxPgms>, 2> m_bUserPgm{};        // [row][pgm]

    // Zone list 2019.
    std::array<int, kMaxZones> m_nZoneType{};
    std::array<std::string, kMaxZones> m_strZoneName;
    std::array<std::array<uint8_t, kMaxZones>, kZoneOptions> m_bZoneOption{}; // [option][zone]

    // General options.
    std::string m_str2004 = "0"; // swinger shutdown count
    int m_b2065 = 0;             // keypad lockout
    std::string m_str2005 = "0"; // wrong codes before lockout
    int m_n2024 = 0;             // user code digits: 0 "6", 1 "4"
    int m_b2067 = 0;
    int m_b2068 = 0;
    int m_b2069 = 0;
    int m_b2071 = 0;
    int m_b2072 = 0;
    int m_b2082 = 0;
    int m_b2070 = 0;
    int m_b2083 = 0;
    int m_b2084 = 0;
    int m_b2073 = 0;
    int m_b2081 = 0;
    int m_n2006 = 0; // LCD language
    int m_b2074 = 0;
    int m_b2085 = 0;
    int m_b2075 = 0;
    int m_b2076 = 0;
    int m_b2077 = 0;
    int m_b2078 = 0;
    int m_b2079 = 0;
    int m_b2080 = 0;
    std::string m_str2007 = "0"; // entry delay 1, s
    std::string m_str2008 = "0"; // entry delay 2, s
    std::string m_str2011 = "0"; // AC loss report delay, min
    std::string m_str2009 = "0"; // siren time, min
    std::string m_str2010 = "0"; // fire siren time, min
    std::string m_str2012 = "0"; // intelligent zone window, s
    std::string m_str2013 = "0"; // ding time, one hex digit
    std::string m_str2014 = "0"; // ding pause, one hex digit
    PageTime m_time2015;         // first periodic test
    int m_n2016 = 0;             // periodic test interval
    int m_n2017 = 0;             // its unit: 0 hours, 1 minutes
    std::string m_str2018;       // keypad welcome text

    // Partition A.
    int m_b2128 = 0;
    int m_b2129 = 0;
    int m_b2130 = 0;
    int m_b2131 = 0;
    int m_b2132 = 0;
    int m_b2133 = 0;
    int m_b2134 = 0;       // timed autoarming
    std::string m_str2020; // its time
    int m_b2137 = 0;       // timed autodisarming
    std::string m_str2021; // its time
    int m_b2138 = 0;
    int m_b2139 = 0;
    int m_b2140 = 0;
    int m_b2141 = 0;
    int m_b2142 = 0;
    int m_b2143 = 0;
    std::string m_str2023;       // inactivity time
    std::string m_str2022 = "0"; // exit delay, s
    int m_b2146 = 0;
    int m_b2147 = 0;
    int m_b2148 = 0;
    int m_b2149 = 0;
    int m_b2150 = 0;
    int m_b2151 = 0;

    // Partition B.
    int m_b2160 = 0;
    int m_b2161 = 0;
    int m_b2162 = 0;
    int m_b2163 = 0;
    int m_b2164 = 0;
    int m_b2165 = 0;
    int m_b2166 = 0;
    std::string m_str2155;
    int m_b2169 = 0;
    std::string m_str2156;
    int m_b2170 = 0;
    int m_b2171 = 0;
    int m_b2172 = 0;
    int m_b2173 = 0;
    int m_b2174 = 0;
    int m_b2175 = 0;
    std::string m_str2158;
    std::string m_str2157 = "0";
    int m_b2178 = 0;
    int m_b2179 = 0;
    int m_b2180 = 0;
    int m_b2181 = 0;
    int m_b2182 = 0;
    int m_b2183 = 0;

    // PGM list 2096.
    std::array<int, kMaxPgms> m_nPgmType{};
    std::array<PageTime, kMaxPgms> m_timePgmOn{};
    std::array<uint8_t, kMaxPgms> m_bPgmOnSet{};
    std::array<PageTime, kMaxPgms> m_timePgmOff{};
    std::array<uint8_t, kMaxPgms> m_bPgmOffSet{};
    std::array<int, kMaxPgms> m_nPgmPulse{};
    std::array<int, kMaxPgms> m_nPgmPulseUnit{}; // 0 minutes, 1 seconds
    std::array<uint8_t, kMaxPgms> m_bPgmPartA{};
    std::array<uint8_t, kMaxPgms> m_bPgmPartB{};

    // Rounds.
    std::string m_str2026;       // start
    std::string m_str2027;       // end
    std::string m_str2028 = "0"; // period, min
    std::string m_str2029 = "0"; // warning, min

    // Keypad list 307.
    std::array<uint8_t, kMaxKeypads> m_bKeypadHasTamper{};
    std::array<uint8_t, kMaxKeypads> m_bKeypadZone1{};
    std::array<uint8_t, kMaxKeypads> m_bKeypadZone2{};
    std::array<uint8_t, kMaxKeypads> m_bKeypadPartA{};
    std::array<uint8_t, kMaxKeypads> m_bKeypadPartB{};

    // Telephone line.
    int m_n2030 = 0; // dialing method
    int m_n2031 = 0; // answering
    int m_n2032 = 0; // rings
    int m_n2033 = 3; // line monitoring
    int m_n2035 = 0; // dialing prefix
    int m_b2111 = 0;
    int m_b2112 = 0;
    std::string m_str2036; // callback number
    int m_b2114 = 0;
    int m_n2037 = 0; // pulse ratio
    int m_n2034 = 0; // DTMF level

    // Voice dialer.
    int m_b2120 = 0;
    int m_b2121 = 0;
    int m_b2116 = 0;
    int m_b2122 = 0;
    int m_b2118 = 0;
    int m_b2123 = 0;
    int m_b2124 = 0;
    int m_b2119 = 0;
    int m_n2039 = 0; // dialing sequences
    int m_n2038 = 0; // total call time, s

    bool operator==(const InstallerValues&) const = default;
};

// The report format items as the sorted format combos list them.
std::vector<std::string> ReportFormatItems();

struct ReportValues {
    int m_nRestoreMode = 0;
    int m_nDisarmReport = 0;
    int m_bReportStayBypass = 0;
    int m_b4x2UsersAsF = 0;
    int m_bTestOnlyArmed = 0;
    int m_bFirstAlarmOnly = 0;
    int m_bDialerEnabled = 0;
    int m_nSplitMode = 0;
    std::string m_strAccount1;
    std::string m_strPhone1;
    int m_nFormat1 = 0;
    std::vector<std::string> m_format1Items = ReportFormatItems(); // what m_nFormat1 indexes
    std::array<int, 4> m_bReportGroup1{};
    std::string m_strAccount2;
    std::string m_strPhone2;
    int m_nFormat2 = 0;
    std::vector<std::string> m_format2Items = ReportFormatItems();
    std::array<int, 4> m_bReportGroup2{};
    int m_nCodeMode = 0;
    std::array<int, kMaxReportCodes> m_nCidCode{};
    std::array<int, kMaxReportCodes> m_n4x2Code{};
};

struct MasterValues {
    int m_bPartitioned = 0; // copy of installer 2043
    std::string m_strAmbushDigit; // 2201, duress digit

    // User list 2219: row 0 is the master user.
    std::array<std::string, kMaxUsers> m_strUserCode{"0000", "0001"};
    std::array<std::string, kMaxUsers> m_strUserName;
    std::array<std::array<uint8_t, kMaxUsers>, kUserLetters> m_bUserOption{}; // [letter][row]
    std::array<std::array<uint8_t, kMaxPgms>, kMaxUsers> m_bUserPgm{};        // [row][pgm]

    std::array<std::string, 4> m_strFollowMePhone; // 2202 to 2205

    // Voice dialer.
    int m_b2234 = 0;
    int m_b2235 = 0;
    int m_b2230 = 0;
    int m_b2236 = 0;
    int m_b2232 = 0;
    int m_n2207 = 0; // dialing sequences
    int m_n2206 = 0; // total call time, s
    int m_b2237 = 0;
    int m_b2238 = 0;
    int m_b2233 = 0;

    // Rounds.
    std::string m_str2208;
    std::string m_str2209;
    std::string m_str2210 = "0";
    std::string m_str2211 = "0";

    // Partition A.
    int m_bTimedArmA = 0;
    std::string m_str2212;
    int m_bTimedDisarmA = 0;
    std::string m_str2213;
    std::string m_str2214;

    // Partition B.
    int m_bTimedArmB = 0;
    std::string m_str2256;
    int m_bTimedDisarmB = 0;
    std::string m_str2257;
    std::string m_str2258;

    // PGM list 2245.
    std::array<PageTime, kMaxPgms> m_timePgmOn{kZeroCTime, kZeroCTime, kZeroCTime, kZeroCTime,
                                               kZeroCTime, kZeroCTime, kZeroCTime, kZeroCTime};
    std::array<uint8_t, kMaxPgms> m_bPgmOnSet{};
    std::array<PageTime, kMaxPgms> m_timePgmOff{kZeroCTime, kZeroCTime, kZeroCTime, kZeroCTime,
                                                kZeroCTime, kZeroCTime, kZeroCTime, kZeroCTime};
    std::array<uint8_t, kMaxPgms> m_bPgmOffSet{};
};

struct OnlineValues {
    std::string m_strNotes;
};

// Everything the binding reads and writes on the page side.
struct PageValues {
    InstallerValues inst;
    ReportValues report;
    MasterValues master;
    OnlineValues online;
};

// A page's saving exchange hands the values it shares with the other page
// to that page, so both pages always show the same. `pgmCount` bounds the
// per-PGM copies.
void CopyInstallerToMaster(const InstallerValues& inst, MasterValues& master, int pgmCount);
void CopyMasterToInstaller(const MasterValues& master, InstallerValues& inst, int pgmCount);

// Which page's copy of the shared values a store uses.
enum class SharedSource { Installer, Master };

// Makes both pages agree: the values the master page can edit come from
// `source`; the ones only the installer page edits (partitioned mode, the
// timed-arming checks, the master user's permissions, the PGM set flags)
// always come from the installer page.
void SyncSharedValues(PageValues& pages, SharedSource source, int pgmCount);

} // namespace corvane
