#pragma once
// The changes that a language's context rules make to a tokenised text whose words are already
// spelt right: real-word errors ("prøver at spiser") and compounds written apart.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context_rules.h"
#include "tokeniser.h"

namespace tavro::service {

// The words of a tokenised text that the context rules change, by token (nothing for the rest;
// an empty text for the space and the second word of a compound that is joined): `pieces` holds
// each token's text after the spelling corrections.
std::vector<std::optional<std::string>> context_corrections(
    const ContextRules& rules, const std::vector<Token>& tokens,
    const std::vector<std::string_view>& pieces, bool shouting);

}  // namespace tavro::service
