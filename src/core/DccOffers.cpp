/*
 * Keeps the installed DCC pointer without owning it; it starts as null.
 */
#include "core/DccOffers.h"

namespace {
IDccOffers* g_offers = nullptr;
}

IDccOffers* SetDccOffers(IDccOffers* Offers)
{
    IDccOffers* previous = g_offers;
    g_offers = Offers;
    return previous;
}

IDccOffers* DccOffers() { return g_offers; }
