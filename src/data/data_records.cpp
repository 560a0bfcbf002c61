// Data records; filled in with the data assets.
