/*
 * Asks the language model for invoice fields and merges the answers into one ExtractedInvoiceData.
 * structure runs extractLines on a second thread while the calling thread runs extractBase, joins,
 * and then asks extractTotal; all three go through ask, which handles the retry. Failures of the
 * first two questions end the call, while a failed total question only sends combine to its
 * fallbacks. The object's own state is just the shared model, and the results of the second thread
 * are read after the join.
 */
#include "Intelligence/FoundationModelsInvoiceStructurer.hpp"

#include <cmath>
#include <exception>
#include <thread>
#include <utility>

#include "Intelligence/ExtractionError.hpp"
#include "Intelligence/UnicodeText.hpp"

namespace brevanto {
namespace {

// The date format asked for is the one isValidInvoiceDate accepts. Amounts must come in euros
// because centsFromEuros multiplies by 100: 7800 given for 78.00 would be stored as 780000 cents.
constexpr std::string_view baseInstructions =
    "Je bent een assistent die factuurgegevens extraheert uit OCR-tekst van gescande documenten.\n"
    "Geef alleen de gevraagde velden terug. Verzin geen informatie die niet in de tekst staat.\n"
    "Gebruik null voor ontbrekende optionele velden.\n"
    "Datumformaat is altijd DD-MM-YYYY.\n"
    "Valutacode is ISO 4217 (bijv. EUR).\n"
    "Landcode is ISO 3166-1 alpha-2 (bijv. NL).\n"
    "senderCompany MOET worden ingevuld met de bedrijfs- of winkelnaam zoals bovenaan het document gedrukt "
    "\u2014 dit veld is BIJNA ALTIJD aanwezig. Alleen null bij een werkelijk anoniem document.\n"
    "totalAmount is het eindtotaal inclusief BTW in euro's als decimaal getal (bv. 78.00), NIET in centen.";

// Shorter than the first instructions to free room in the context window. The date and currency
// formats dropped here are still stated in the field descriptions of GenerableInvoiceBase's
// schema.
constexpr std::string_view baseRetryInstructions =
    "Je bent een assistent die factuurgegevens extraheert uit OCR-tekst.\n"
    "Geef alleen de gevraagde velden terug. Verzin geen informatie die niet in de tekst staat.\n"
    "senderCompany is de bedrijfsnaam bovenaan het document \u2014 bijna altijd aanwezig.\n"
    "totalAmount is het eindtotaal in euro's als decimaal getal.";

// Subtotal, VAT and total rows must stay out because the line amounts are summed later, both to
// check the total and to derive a missing one; a subtotal among them would be counted twice.
constexpr std::string_view linesInstructions =
    "Je bent een assistent die factuurregels en BTW-uitsplitsingen extraheert uit OCR-tekst.\n"
    "Geef alleen de gevraagde velden terug. Verzin geen informatie die niet in de tekst staat.\n"
    "BTW-tarieven zijn typisch 0, 9 of 21 procent.\n"
    "Bedragen zijn in euro's (decimale waarden).\n"
    "Het 'amount' van een regelitem is het regeltotaal (aantal \u00D7 stukprijs) uit de meest rechtse "
    "bedragkolom van die regel.\n"
    "Het 'amount' van een BTW-item is het BTW-bedrag zelf ('Btw'-kolom), NIET de 'Incl.'- of 'Excl.'-kolom.\n"
    "Sla subtotaal-, BTW- en totaalrijen NIET op als regelitems.";

constexpr std::string_view linesRetryInstructions = "Je bent een assistent die factuurregels extraheert uit OCR-tekst.";

constexpr std::string_view totalInstructions =
    "Je krijgt OCR-tekst van een bon of factuur.\n"
    "Geef ALLEEN het totaalbedrag dat betaald moet worden, in euro's.\n"
    "Zoek naar labels: 'Totaal', 'Te betalen', 'Totaalbedrag', 'Total due', 'Total amount'.\n"
    "Antwoord alleen met een decimaal getal (bv. 78.00). Geen centen-notatie, geen valutasymbool.";

constexpr std::string_view totalRetryInstructions =
    "Je krijgt OCR-tekst van een bon of factuur.\n"
    "Geef ALLEEN het totaalbedrag in euro's (bv. 78.00).";

std::string promptFor(std::string_view lead, std::string_view text) {
    std::string prompt;
    prompt.reserve(lead.size() + 2 + text.size());
    prompt.append(lead).append("\n\n").append(text);
    return prompt;
}

// Overflow is the one failure that ask answers with a shorter prompt; the other kinds go straight
// to the caller.
bool overflowed(const GenerationError& error) {
    return error.kind() == GenerationError::Kind::exceededContextWindowSize;
}

}  // namespace

// The string views point at literals and constants that last for the whole program, so a Question
// can be passed by reference to the second thread.
const FoundationModelsInvoiceStructurer::Question FoundationModelsInvoiceStructurer::baseQuestion{
    baseInstructions, "Extraheer de basisvelden uit de volgende OCR-tekst:", baseRetryInstructions,
    "Extraheer de basisvelden:", 2000};

const FoundationModelsInvoiceStructurer::Question FoundationModelsInvoiceStructurer::linesQuestion{
    linesInstructions, "Extraheer de factuurregels en BTW-uitsplitsing uit de volgende OCR-tekst:",
    linesRetryInstructions, "Extraheer de factuurregels en BTW:", 2000};

const FoundationModelsInvoiceStructurer::Question FoundationModelsInvoiceStructurer::totalQuestion{
    totalInstructions, "Wat is het totaalbedrag (in euro's) in de volgende OCR-tekst?", totalRetryInstructions,
    "Totaalbedrag in euro's:", 1500};

FoundationModelsInvoiceStructurer::FoundationModelsInvoiceStructurer(std::shared_ptr<const LanguageModel> model)
    : model_(std::move(model)) {}

// Makes at most two attempts, each in a fresh session. The second stands outside the try block, so
// its failure, a further overflow included, reaches the caller.
template <typename Answer>
Answer FoundationModelsInvoiceStructurer::ask(const Question& question, const std::string& text,
                                             std::stop_token stop) const {
    const GenerationOptions options;  // the model's defaults
    try {
        auto session = model_->makeSession(std::string(question.instructions));
        // stop is copied here, not moved, because the retry below still needs it.
        return respond<Answer>(*session, promptFor(question.prompt, text), options, stop);
    } catch (const GenerationError& error) {
        if (!overflowed(error)) throw;
    }
    // Keeps the start of the text and cuts between user-perceived characters, so no character is
    // split. Whatever lies beyond the cut is not seen by the retry.
    const auto cut = graphemePrefix(text, question.retryCut);
    auto session = model_->makeSession(std::string(question.retryInstructions));
    return respond<Answer>(*session, promptFor(question.retryPrompt, cut), options, stop);
}

GenerableInvoiceBase FoundationModelsInvoiceStructurer::extractBase(const std::string& text,
                                                                    std::stop_token stop) const {
    try {
        return ask<GenerableInvoiceBase>(baseQuestion, text, std::move(stop));
    } catch (const GenerationError& error) {
        // Both kinds mean the model will not process this text, so they become a property of the
        // document. Other generation errors, such as a second overflow, keep their type.
        if (error.kind() == GenerationError::Kind::guardrailViolation ||
            error.kind() == GenerationError::Kind::unsupportedLanguageOrLocale) {
            throw ExtractionError::unreadableDocument();
        }
        throw;
    }
}

GenerableInvoiceLines FoundationModelsInvoiceStructurer::extractLines(const std::string& text,
                                                                      std::stop_token stop) const {
    // Translates refusals just as extractBase does, so the caller of structure sees the same error
    // whichever of the two questions was refused.
    try {
        return ask<GenerableInvoiceLines>(linesQuestion, text, std::move(stop));
    } catch (const GenerationError& error) {
        if (error.kind() == GenerationError::Kind::guardrailViolation ||
            error.kind() == GenerationError::Kind::unsupportedLanguageOrLocale) {
            throw ExtractionError::unreadableDocument();
        }
        throw;
    }
}

std::optional<double> FoundationModelsInvoiceStructurer::extractTotal(const std::string& text,
                                                                      std::stop_token stop) const {
    // The catch-all also swallows cancellation, so a caller that must notice a stop has to check
    // the token itself. combine can still use the base answer's total or the lines.
    try {
        return ask<GenerableInvoiceTotal>(totalQuestion, text, std::move(stop)).totalAmount;
    } catch (...) {
        return std::nullopt;
    }
}

ExtractedInvoiceData FoundationModelsInvoiceStructurer::structure(const std::string& ocrText,
                                                                  std::stop_token stop) const {
    if (!model_->isAvailable()) throw ExtractionError::modelUnavailable();

    // The lines question runs on a thread of its own while this one asks for the
    // base fields; a stop of the caller reaches both.
    std::exception_ptr linesFailure;
    // Written by the second thread and read here after join, which orders the accesses without a
    // lock. Both result variables are declared before linesTask so that they outlive the thread.
    std::optional<GenerableInvoiceLines> lines;
    std::jthread linesTask([this, text = ocrText, &lines, &linesFailure](std::stop_token linesStop) {
        // An exception leaving a thread's function would terminate the program, so it is stored
        // and rethrown on the calling thread.
        try {
            lines = extractLines(text, linesStop);
        } catch (...) {
            linesFailure = std::current_exception();
        }
    });
    // If stop was already requested, the callback runs at once in this constructor. Being declared
    // after linesTask, it is destroyed first and so cannot touch a destroyed thread object.
    std::stop_callback forwardStop(stop, [&linesTask] { linesTask.request_stop(); });

    std::optional<GenerableInvoiceBase> base;
    try {
        // stop is copied because extractTotal needs it later.
        base = extractBase(ocrText, stop);
    } catch (...) {
        // A failed base question makes the lines useless, so they are told to stop. The base
        // failure is the one reported, even if the lines question failed as well.
        linesTask.request_stop();
        linesTask.join();
        throw;
    }
    linesTask.join();
    // The task sets either lines or linesFailure; past this point lines therefore holds a value
    // and *lines below is valid.
    if (linesFailure) std::rethrow_exception(linesFailure);

    // Asked last, so no third question is spent on a text for which one of the others failed.
    const auto total = extractTotal(ocrText, stop);
    return combine(*base, *lines, total);
}

std::optional<std::int64_t> centsFromEuros(double euros) {
    // Rounding absorbs binary fractions: 19.99 * 100.0 comes out just below 1999, and plain
    // truncation would lose a cent.
    const double cents = std::round(euros * 100.0);
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (!std::isfinite(cents) || cents >= 9223372036854775808.0 || cents < -9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(cents);
}

ExtractedInvoiceData FoundationModelsInvoiceStructurer::combine(const GenerableInvoiceBase& base,
                                                                const GenerableInvoiceLines& lines,
                                                                std::optional<double> total) {
    ExtractedInvoiceData data;
    data.isInvoice = base.isInvoice;
    data.senderCompany = base.senderCompany;
    data.senderAddress = base.senderAddress;
    data.senderCountry = base.senderCountry;
    data.senderVatNumber = base.senderVatNumber;
    data.senderKvkNumber = base.senderKvkNumber;
    data.invoiceDate = base.invoiceDate;
    data.invoiceNumber = base.invoiceNumber;
    // An empty answer is taken as euros, which also lets it pass isKnownCurrency.
    data.currency = base.currency.empty() ? "EUR" : base.currency;
    for (const auto& line : lines.lines) {
        data.lines.push_back({line.description, line.quantity, line.unitPrice, line.amount});
    }
    for (const auto& item : lines.vatBreakdown) data.vatBreakdown.push_back({item.rate, item.amount});

    // An amount with no place in 64-bit cents counts as no total at all.
    std::optional<std::int64_t> cents;
    if (total) cents = centsFromEuros(*total);
    // Reached when the total question gave nothing or an amount that does not fit; a base total of
    // 78.00 then becomes 7800 cents.
    if (!cents && base.totalAmount) cents = centsFromEuros(*base.totalAmount);
    if (cents) {
        data.totalAmountCents = cents;
        data._totalSource = TotalAmountSource::extracted;
        return data;
    }
    double sum = 0;
    for (const auto& line : lines.lines) sum += line.amount;
    // Lines of 40.00 and 38.50 give 7850 cents, marked as derived so that scoring does not compare
    // them with themselves. No lines, or a sum of zero or less, leaves the total absent.
    if (sum > 0) {
        if (auto derived = centsFromEuros(sum)) {
            data.totalAmountCents = derived;
            data._totalSource = TotalAmountSource::derivedFromLines;
            return data;
        }
    }
    // Without a total the source has no effect on the score: linesTotalConsistency returns 0.0 for
    // a missing total before it looks at the source.
    data._totalSource = TotalAmountSource::extracted;
    return data;
}

}  // namespace brevanto
