// Host hooks.
