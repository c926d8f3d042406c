#include "ui/RotatingButton.h"
