// A label reached by a getter handed a text from outside.
#include "Card.hpp"
void fill(Card& card, const Customer& customer) { card.heading()->setText(q(customer.name)); }
