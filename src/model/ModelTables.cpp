#include "model/ModelTables.h"

#include <cstddef>

namespace corvane {
namespace {

// A zone type row from its name id and its 19 rules written as letters:
// F free, C disabled and cleared, T disabled and ticked.
constexpr ZoneTypeRow Row(int nameId, const char (&rules)[kZoneTypeRules + 1])
{
    ZoneTypeRow row{};
    row[0] = nameId;
    for (int k = 0; k < kZoneTypeRules; ++k)
        row[static_cast<size_t>(k) + 1] = rules[k] == 'C'   ? ZONE_RULE_CLEARED
                                          : rules[k] == 'T' ? ZONE_RULE_TICKED
                                                            : ZONE_RULE_FREE;
    return row;
}

} // namespace

const std::array<ZoneTypeRow, 2 * kZoneTypeCount> ZoneTypeTable{
    // model 33
    Row(6009, "CCCCCCCCCCCCCCCTCFF"), // 00
    Row(6010, "FFFFFFFFCCFFFFFFFFF"), // 01
    Row(6011, "FFFFFFFFCCFFFFFFFFF"), // 02
    Row(6012, "FFFFFFFFFFFFFFFFFFF"), // 03
    Row(6013, "FFFFFFFFFFFFFFFFFFF"), // 04
    Row(6014, "FFFFCCCFFFFFFFFFFFF"), // 05
    Row(6022, "FFFFCCCFFFFFFFFFFFF"), // 06
    Row(-1, "FFFFFFFFFFFFFFFFFFF"),   // 07
    Row(-1, "FFFFFFFFFFFFFFFFFFF"),   // 08
    Row(-1, "FFFFFFFFFFFFFFFFFFF"),   // 09
    Row(6015, "FFFFCCCFFFFCFFFFFFF"), // 10
    Row(6016, "FFFFCCCFFFFFFFFFFFF"), // 11
    Row(6017, "TCFFCCCFFFFFFFFFFFF"), // 12
    Row(6019, "FFFFCCCFFFFFFFFFFFF"), // 13
    Row(6018, "FFCFFCCFCCFCFFFFFFF"), // 14
    Row(6020, "FFCFFCCFCCFCFFFFFFF"), // 15
    Row(6021, "FTFCTCCFCCFCFFFTTFF"), // 16
    // models above 33
    Row(6009, "CCCCCCCCCCCCCCCCTCC"), // 00
    Row(6010, "FFFFFFFFCCFFFFFCFFF"), // 01
    Row(6011, "FFFFFFFFCCFFFFFCFFF"), // 02
    Row(6012, "FFFFFFFFFFFFFFFCFFF"), // 03
    Row(6013, "FFFFFFFFFFFFFFFFFFF"), // 04
    Row(6014, "FFFFCCCFFFFFFFFFFFF"), // 05
    Row(6022, "FFFFCCCFFFFFFFFCFFF"), // 06
    Row(-1, "FFFFFFFFFFFFFFFFFFF"),   // 07
    Row(-1, "FFFFFFFFFFFFFFFFFFF"),   // 08
    Row(-1, "FFFFFFFFFFFFFFFFFFF"),   // 09
    Row(6015, "FFFFCCCFFFFCFFFCFFF"), // 10
    Row(6016, "FFFFCCCFFFFFFFFCFFF"), // 11
    Row(6017, "TCFFCCCFFFFFFFFCFFF"), // 12
    Row(6019, "FFFFCCCFFFFFFFFCFFF"), // 13
    Row(6018, "FFCFFCCFCCFCFFFCFFF"), // 14
    Row(6020, "FFCFFCCFCCFCFFFCFFF"), // 15
    Row(6021, "FTFCTCCFCCFCFFFCTTF"), // 16
};

const std::array<int, kPgmTypesModel33 + kPgmTypesLater> PgmTypeTable{
    // model 33: index = code up to 13, code - 4 from 18 on
     160,  161,  162,  163,  164,  165,  166,  167, // 00 01 02 03 04 05 06 07
     168,   -1,   -1,   -1,   -1,   -1,   -1,   -1, // 08 09 0A 0B 0C 0D 0E 0F
     169,  170,  171,  172,  807,  191,   -1,   -1, // 10 11 12 13 18 19 1A 1B
      -1,   -1,   -1,   -1,  192,   -1,   -1,   -1, // 1C 1D 1E 1F 20 21 22 23
      -1,   -1,   -1,   -1,   -1,   -1,   -1,   -1, // 24 25 26 27 28 29 2A 2B
      -1,   -1,   -1,   -1,  193,  194,   -1,   -1, // 2C 2D 2E 2F 30 31 32 33
      -1,   -1,   -1,   -1,   -1,   -1,   -1,   -1, // 34 35 36 37 38 39 3A 3B
      -1,   -1,   -1,   -1,  195,  196,  197,  198, // 3C 3D 3E 3F 40 41 42 43
     199,  200,  201,  202,  800,  203,  809,  264, // 44 45 46 47 48 49 4A 4B
     265,   -1,   -1,   -1,  808,  801,  802,  803, // 4C 4D 4E 4F 50 51 52 53
     804,  805,  806,  810,  811,  812,  813,  814, // 54 55 56 57 58 59 5A 5B
    // models above 33: index = code
     160,  161,  162,  163,  164,  165,  166,  167, // 00 01 02 03 04 05 06 07
     168,   15,   -1,   -1,   -1,   -1,   -1,   -1, // 08 09 0A 0B 0C 0D 0E 0F
     169,  170,  171,  172,   -1,   -1,   13,   14, // 10 11 12 13 14 15 16 17
     807,  191,   -1,   -1,   -1,   -1,   -1,   -1, // 18 19 1A 1B 1C 1D 1E 1F
     192,   -1,   -1,   -1,   -1,   -1,   -1,   -1, // 20 21 22 23 24 25 26 27
      -1,   -1,   -1,   -1,   -1,   -1,   -1,   -1, // 28 29 2A 2B 2C 2D 2E 2F
     193,  194,   -1,   -1,   -1,   -1,   -1,   -1, // 30 31 32 33 34 35 36 37
      -1,   -1,   -1,   -1,   -1,   -1,   -1,   -1, // 38 39 3A 3B 3C 3D 3E 3F
     195,  196,  197,  198,  199,  200,  201,  202, // 40 41 42 43 44 45 46 47
     800,  203,  809,  264,  265, 1000,   -1,   -1, // 48 49 4A 4B 4C 4D 4E 4F
     808,  801,  802,  803,  804,  805,  806,  810, // 50 51 52 53 54 55 56 57
     811,  812,  813,  814,  817,  820,  821,  822, // 58 59 5A 5B 5C 5D 5E 5F
};

const std::array<int, kReportLockedEventCount> ReportLockedEvents{
    173, 181, 186, 190, 247, 209, 210, 211, 212, 213, 214, 216, 217, 261, 262, 236, 237, 238,
};

namespace {

// Which sets carry a report event.
enum : unsigned { kA = 1, kB = 2, kC = 4, kBC = kB | kC, kABC = kA | kB | kC };

struct ReportEventSource {
    int nameId;
    const char16_t* text;
    unsigned sets;
};

// Every report event in table order; each set keeps the rows marked for it.
constexpr ReportEventSource kReportEvents[] = {
    {173, u"34", kABC}, // "Armado por usuário"
    {174, u"34", kABC}, // "Armado por controle remoto"
    {175, u"34", kABC}, // "Armado por PC"
    {178, u"34", kABC}, // "Autoarma por tempo"
    {179, u"34", kABC}, // "Autoarma por inatividade"
    {180, u"34", kABC}, // "Armado rápido"
    {186, u"14", kABC}, // "Desarmado"
    {187, u"14", kABC}, // "Desarmado por controle remoto"
    {188, u"14", kABC}, // "Desarmado por PC"
    {248, u"14", kABC}, // "Autodesarma por tempo"
    {189, u"34", kABC}, // "Cancelado Autoarma"
    {181, u"34", kABC}, // "Armado STAY"
    {182, u"34", kABC}, // "Armado STAY por controle remoto"
    {183, u"34", kABC}, // "Armado STAY rápido"
    {184, u"34", kABC}, // "Armado parcial"
    {185, u"14", kABC}, // "Falhou Autoarma"
    {204, u"14", kABC}, // "Ronda iniciada"
    {205, u"14", kABC}, // "Ronda terminada"
    {206, u"16", kABC}, // "Ronda OK"
    {207, u"16", kABC}, // "Falhou Ronda"
    {208, u"14", kABC}, // "Coação na Ronda"
    {190, u"15", kABC}, // "AutoInibe"
    {247, u"15", kABC}, // "Zona inibida"
    {12, u"15", kBC},   // "Modulo Removido"
    {29, u"15", kBC},   // "Modulo adcionado"
    {30, u"13", kC},    // "Perdeu contato com sensor RF"
    {31, u"33", kC},    // "Restaurou contato com sensor RF "
    {32, u"13", kC},    // "Bateria fraca sensor RF"
    {33, u"33", kC},    // "Bateria restaurada sensor RF"
    {209, u"11", kABC}, // "Intrusão"
    {210, u"11", kABC}, // "Tamper"
    {211, u"11", kABC}, // "Panico"
    {212, u"11", kABC}, // "Incêndio"
    {213, u"11", kABC}, // "Emergência Medica"
    {214, u"11", kABC}, // "Coação"
    {215, u"14", kABC}, // "Teclado bloqueado"
    {216, u"31", kABC}, // "Restauração de Alarme"
    {217, u"31", kABC}, // "Restauração de Tamper"
    {261, u"11", kABC}, // "Tamper módulo expansão"
    {262, u"31", kABC}, // "Restauração Tamper módulo expansão"
    {218, u"13", kABC}, // "Queda de AC"
    {219, u"13", kABC}, // "Bateria fraca"
    {220, u"13", kABC}, // "Problemas na sirene"
    {221, u"13", kABC}, // "Curto no AUX"
    {222, u"16", kABC}, // "Perdeu data e hora"
    {223, u"33", kABC}, // "Restauração de AC"
    {224, u"33", kABC}, // "Restauração de bateria"
    {225, u"33", kABC}, // "Restauração de sirene"
    {226, u"33", kABC}, // "Restauração de AUX"
    {227, u"36", kABC}, // "Data e hora programada"
    {228, u"16", kABC}, // "Entrou em programação"
    {229, u"16", kABC}, // "Saiu da programação"
    {230, u"14", kABC}, // "PC conectado"
    {231, u"34", kABC}, // "PC desconectado"
    {232, u"16", kABC}, // "Lista de eventos 90%"
    {233, u"16", kABC}, // "Lista de eventos 100%"
    {234, u"16", kABC}, // "Teste Periodico"
    {235, u"13", kABC}, // "Programação alterada"
    {236, u"16", kABC}, // "Pedido de serviço"
    {237, u"14", kABC}, // "PGM ativado"
    {238, u"34", kABC}, // "PGM desativado"
    {239, u"13", kABC}, // "Falha de comunicação"
};

constexpr size_t CountRows(unsigned set)
{
    size_t n = 0;
    for (const auto& e : kReportEvents)
        n += (e.sets & set) != 0;
    return n;
}

template <unsigned Set>
constexpr std::array<ReportEventRow, CountRows(Set)> BuildSet()
{
    std::array<ReportEventRow, CountRows(Set)> rows{};
    size_t i = 0;
    for (const auto& e : kReportEvents) {
        if ((e.sets & Set) == 0)
            continue;
        rows[i].nameId = e.nameId;
        for (size_t k = 0; k < 8 && e.text[k] != u'\0'; ++k)
            rows[i].text[k] = e.text[k];
        ++i;
    }
    return rows;
}

constexpr auto kSetA = BuildSet<kA>();
constexpr auto kSetB = BuildSet<kB>();
constexpr auto kSetC = BuildSet<kC>();
static_assert(kSetA.size() == 56 && kSetB.size() == 58 && kSetC.size() == 62);

} // namespace

const ReportEventSet ReportEventTableA{kSetA.data(), static_cast<int>(kSetA.size()),
                                       kReportLockedEventCount, ReportLockedEvents.data()};
const ReportEventSet ReportEventTableB{kSetB.data(), static_cast<int>(kSetB.size()),
                                       kReportLockedEventCount, ReportLockedEvents.data()};
const ReportEventSet ReportEventTableC{kSetC.data(), static_cast<int>(kSetC.size()),
                                       kReportLockedEventCount, ReportLockedEvents.data()};

} // namespace corvane
