/*
 * Turns the Dutch texts of the terms into a list of sections the first time it is asked for and
 * hands out that same list afterwards. A table of plain literals holds the wording, and a loop
 * converts each pair into a TermsSection with a freshly made id. TermsSheet walks the list from
 * front to back, so the order of the table is the order on screen.
 */
#include "Screens/Shell/TermsSections.hpp"

namespace brevanto::shell {

// The reference points at a function-local static, so it stays valid after the call and callers
// need no copy. The const keeps them from altering the list that later callers share.
const std::vector<TermsSection>& termsSections() {
    // The lambda is called on the spot by the parentheses at its end, which lets the list be
    // filled in a loop and still be const. C++ runs this initialisation once, even when two
    // threads make the first call together.
    static const std::vector<TermsSection> sections = [] {
        // Adjacent literals are joined without a separator, so each piece that continues on a next
        // line ends in its own space. Without the one after "door de", the text would read "door
        // deaanbieder".
        const std::pair<const char*, const char*> texts[] = {
            {"Definities",
             "In deze voorwaarden is Brevanto de dienst voor facturen, offertes en administratie, aangeboden door de "
             "aanbieder van Brevanto; jij bent de gebruiker die een account heeft aangemaakt, en de organisatie is het "
             "bedrijf waarvoor je de dienst gebruikt."},
            {"De dienst",
             "Brevanto laat je facturen, creditnota's, offertes en terugkerende facturen maken en versturen, bonnetjes "
             "verwerken en je banktransacties en btw bijhouden, in de webapplicatie en in de apps, ook zonder verbinding."},
            {"Account en gebruik",
             "Je houdt je inloggegevens en apparaten voor jezelf, gebruikt de dienst alleen voor je eigen organisatie en "
             "binnen de wet, en bent verantwoordelijk voor wat er met je account gebeurt."},
            {"Abonnement en prijzen",
             "Het gebruik van Brevanto loopt via een abonnement per organisatie; de actuele prijzen en wat bij elk "
             "abonnement hoort staan op de website en gelden vanaf het moment dat je ze kiest."},
            {"Betaling",
             "Het abonnement wordt vooraf per maand of per jaar in rekening gebracht; bij een mislukte betaling krijg je "
             "bericht en blijft je account een redelijke tijd bruikbaar om het op te lossen."},
            {"Proefperiode",
             "Een nieuwe organisatie kan Brevanto een beperkte tijd kosteloos proberen; aan het eind van de proefperiode "
             "kies je een abonnement of stopt het gebruik zonder kosten."},
            {"Opzeggen",
             "Je kunt het abonnement op elk moment opzeggen tegen het einde van de lopende periode; je gegevens blijven "
             "daarna nog een tijd beschikbaar om te exporteren."},
            {"Beschikbaarheid",
             "We doen ons best om Brevanto altijd bereikbaar te houden en kondigen gepland onderhoud vooraf aan; de apps "
             "blijven werken zonder verbinding en synchroniseren zodra die er weer is."},
            {"Koppelingen met externe diensten",
             "Koppel je Brevanto aan een externe dienst, zoals je bank, een betaalprovider of opslag in de cloud, dan "
             "gelden daarvoor ook de voorwaarden van die dienst; je kunt een koppeling altijd weer verbreken."},
            {"Jouw data en eigendom",
             "De gegevens die je in Brevanto invoert zijn en blijven van jou; we gebruiken ze alleen om de dienst te "
             "leveren en je kunt ze op elk moment exporteren."},
            {"Licentie en intellectueel eigendom van de software",
             "Je krijgt het recht Brevanto te gebruiken zolang je account actief is; de software zelf en alles wat erbij "
             "hoort blijft eigendom van de aanbieder."},
            {"Automatische updates",
             "De apps werken zichzelf bij zodat je de nieuwste functies en beveiligingsverbeteringen hebt; een update "
             "verandert niets aan je gegevens."},
            {"Aansprakelijkheid",
             "Je blijft zelf verantwoordelijk voor de juistheid van je facturen en aangiftes; onze aansprakelijkheid is "
             "beperkt tot wat je in de twaalf maanden daarvoor voor de dienst hebt betaald."},
            {"Wijzigingen van deze voorwaarden",
             "Als deze voorwaarden veranderen, laten we je dat ruim van tevoren weten; gebruik je Brevanto daarna, dan "
             "gelden de nieuwe voorwaarden."},
            {"Toepasselijk recht", "Op deze voorwaarden is Nederlands recht van toepassing."},
            {"Contact",
             "Vragen over deze voorwaarden stel je via de helpdesk in de app of per e-mail aan het adres op de website "
             "van Brevanto."},
        };
        std::vector<TermsSection> list;
        for (const auto& [heading, body] : texts) {
            // Heading and body are both QString, so swapping them would still compile; their order
            // here has to follow the fields of TermsSection. The id is random and differs in the
            // next run, so it can tell sections apart in a list but is no key to store.
            list.push_back({QUuid::createUuid(), QString::fromUtf8(heading), QString::fromUtf8(body)});
        }
        return list;
    }();
    return sections;
}

}  // namespace brevanto::shell
