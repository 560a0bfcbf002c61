#include "data/grip_datas.h"
