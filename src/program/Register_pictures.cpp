/*
 * Initialises the quorvel resource on the first call; later calls do nothing.
 */
#include "program/Register_pictures.h"

#include <QtCore/qglobal.h>

void Register_pictures()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(quorvel);
        return true;
    }();
    (void)registered;
}
