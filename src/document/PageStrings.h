#pragma once
#include <cstdint>

namespace corvane {

// String-table ids of the programming pages' field messages and texts.
inline constexpr uint32_t IDS_PGM_CHANGE_TYPE = 151;        // "Alterar PGM%d na página do instalador."
inline constexpr uint32_t IDS_USER_CODE_LENGTH = 249;       // "Senha do usuário tem que ter 4 ou 6 digitos."
inline constexpr uint32_t IDS_TIME_INVALID = 273;           // "hora:min incorretos."
inline constexpr uint32_t IDS_TIME_REQUIRED = 274;          // "Digite hora:min."
inline constexpr uint32_t IDS_INVALID_FORMAT_SUFFIX = 818;  // "/Invalid communication format"
inline constexpr uint32_t IDS_VALUE_REQUIRED = 5152;        // "Tem que ter um valor."
inline constexpr uint32_t IDS_VALUE_NONZERO = 5153;         // "Tem que ter um valor diferente de 0."
inline constexpr uint32_t IDS_HEX_DIGITS = 5154;            // "Tem que ter um dígito %d (HEX)."
inline constexpr uint32_t IDS_CHECK_SELECTION = 5163;       // "favor checar o valor selecionado!"

// Report format items of combos 2308 and 2309, first and last.
inline constexpr uint32_t IDS_REPORT_FORMAT_FIRST = 2351;
inline constexpr uint32_t IDS_REPORT_FORMAT_LAST = 2376;

// Texts of our own for values the panel cannot hold.
inline constexpr uint32_t IDS_VALUE_RANGE = 7201;           // "... entre %d e %d."
inline constexpr uint32_t IDS_USER_CODE_FOUR_DIGITS = 7202; // code longer than the 4-digit mode allows
inline constexpr uint32_t IDS_PHONE_CHARACTERS = 7203;      // only digits and D
inline constexpr uint32_t IDS_PHONE_LENGTH = 7204;          // at most %d characters
inline constexpr uint32_t IDS_DURESS_DIGIT = 7205;          // one digit 0 to 9
inline constexpr uint32_t IDS_TEXT_CHARACTER = 7206;        // a character with no 8-bit form
inline constexpr uint32_t IDS_REPORT_CODE_RANGE = 7207;     // event code of row %d too large
inline constexpr uint32_t IDS_PGM_TIME_INVALID = 7208;      // switching time of PGM%d invalid
inline constexpr uint32_t IDS_PGM_PULSE_RANGE = 7209;       // pulse of PGM%d outside 0 to 255

} // namespace corvane
