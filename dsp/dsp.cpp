// Blocks follow.
