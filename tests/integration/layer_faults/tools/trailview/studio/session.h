// The studio's session, which only the studio may reach.
#pragma once
