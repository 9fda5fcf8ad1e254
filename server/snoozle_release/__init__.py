"""Signing and packaging of Snoozle catalog releases and collection packs."""
