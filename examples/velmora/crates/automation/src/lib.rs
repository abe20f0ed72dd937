//! Automation lanes: parameter values that change over time.

use velmora_engine::Engine;

/// A value at a time in milliseconds.
#[derive(Clone, Copy, Debug, PartialEq)]
pub struct Point {
    pub millis: u64,
    pub value: f32,
}

/// The points of one parameter, in time order.
#[derive(Clone, Debug, Default, PartialEq)]
pub struct Lane {
    points: Vec<Point>,
}

impl Lane {
    /// Adds a point, keeping the lane in time order.
    pub fn insert(&mut self, point: Point) {
        let at = self.points.partition_point(|p| p.millis <= point.millis);
        self.points.insert(at, point);
    }

    /// The value at `millis`, straight lines between points and the nearest
    /// point's value before the first and after the last.
    pub fn value_at(&self, millis: u64) -> Option<f32> {
        let after = self.points.partition_point(|p| p.millis <= millis);
        let before = after.checked_sub(1).map(|i| self.points[i]);
        match (before, self.points.get(after)) {
            (Some(a), Some(b)) => {
                let t = (millis - a.millis) as f32 / (b.millis - a.millis) as f32;
                Some(a.value + (b.value - a.value) * t)
            }
            (Some(a), None) => Some(a.value),
            (None, Some(b)) => Some(b.value),
            (None, None) => None,
        }
    }

    /// The value at the engine's current position.
    pub fn value_now(&self, engine: &Engine) -> Option<f32> {
        self.value_at(engine.sample_rate().millis_at(engine.position()))
    }
}

#[cfg(test)]
mod tests {
    use super::{Lane, Point};

    #[test]
    fn interpolates_between_points() {
        let mut lane = Lane::default();
        assert_eq!(lane.value_at(0), None);
        lane.insert(Point {
            millis: 1_000,
            value: 1.0,
        });
        lane.insert(Point {
            millis: 0,
            value: 0.0,
        });
        assert_eq!(lane.value_at(250), Some(0.25));
        assert_eq!(lane.value_at(5_000), Some(1.0));
    }
}
