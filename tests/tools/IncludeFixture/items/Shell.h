#pragma once
// Same name as the shell's: the own folder comes first.
