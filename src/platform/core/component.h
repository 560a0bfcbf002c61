#pragma once

// Components are declared with the objects they live on.
#include "platform/core/object.h"
